// Parked chip objects per channel, and the shown chips.
#include "scenes/parts/ChipPool.h"

#include <algorithm>

#include "charts/CChip.h"
#include "engine/GameObject.h"

using Kessaro::EChannel;

namespace {

// Chip objects move between two places: a ring queue per channel for the parked ones, and a list
// sorted by chip address for the shown ones. Take and Park work on the queues alone, while Show,
// Find and Forget work on the list alone, so a caller has to pair them: Take then Show, Forget
// then Park. ParkAll does the second pair for the whole list. The pool holds plain pointers and
// destroys nothing.
bool ByChip(const std::pair<const Kessaro::CChip*, engine::GameObject*>& entry, const Kessaro::CChip* chip) {
    return entry.first < chip;
}

}  // namespace

void ChipPool::Queue::Push(engine::GameObject* object) {
    if (count == ring.size()) {
        // Unwind the ring into a larger one, oldest first.
        std::vector<engine::GameObject*> grown;
        grown.reserve(ring.empty() ? 16 : ring.size() * 2);
        // With a full ring of 16 and head at 5, entries 5 to 15 are copied first, then 0 to 4.
        for (size_t i = 0; i < count; ++i) grown.push_back(ring[(head + i) % ring.size()]);
        // Push and Pop wrap at the ring's size, not its capacity, so the reserved room has to
        // become real slots.
        grown.resize(grown.capacity(), nullptr);
        ring = std::move(grown);
        head = 0;
    }
    ring[(head + count) % ring.size()] = object;
    ++count;
}

engine::GameObject* ChipPool::Queue::Pop() {
    if (count == 0) return nullptr;
    engine::GameObject* object = ring[head];
    ring[head] = nullptr;
    head = (head + 1) % ring.size();
    --count;
    return object;
}

int ChipPool::QueueIndex(EChannel channel) {
    const int c = Kessaro::ToInt(channel);
    if (c >= kFirstDrumChannel && c <= kLastDrumChannel) return c - kFirstDrumChannel;
    // Drum channels 12 to 30 take indexes 0 to 18, which leaves 19 for bar lines and 20 for beat
    // lines.
    if (channel == EChannel::BarLine) return kLastDrumChannel - kFirstDrumChannel + 1;
    if (channel == EChannel::BeatLine) return kLastDrumChannel - kFirstDrumChannel + 2;
    return -1;
}

bool ChipPool::HasPool(EChannel channel) { return QueueIndex(channel) >= 0; }

ChipPool::ChipPool(int firstDrumChannel, const glm::vec3& parked)
    : m_FirstDrum(std::clamp(firstDrumChannel, kFirstDrumChannel, kLastDrumChannel)), m_Parked(parked) {}

bool ChipPool::Pools(EChannel channel) const {
    const int c = Kessaro::ToInt(channel);
    // A pool whose drums start at 18 refuses 12 to 17 but still serves bar and beat lines.
    if (c >= kFirstDrumChannel && c < m_FirstDrum) return false;
    return QueueIndex(channel) >= 0;
}

engine::GameObject* ChipPool::Take(EChannel channel) {
    const int q = Pools(channel) ? QueueIndex(channel) : -1;
    return q < 0 ? nullptr : m_Queues[static_cast<size_t>(q)].Pop();
}

void ChipPool::Park(EChannel channel, engine::GameObject& object) {
    const int q = Pools(channel) ? QueueIndex(channel) : -1;
    if (q < 0) return;
    object.transform().SetLocalPosition(m_Parked);
    m_Queues[static_cast<size_t>(q)].Push(&object);
}

size_t ChipPool::ParkedCount(EChannel channel) const {
    const int q = QueueIndex(channel);
    return q < 0 ? 0 : m_Queues[static_cast<size_t>(q)].count;
}

void ChipPool::Show(const Kessaro::CChip& chip, engine::GameObject& object) {
    const auto it = std::lower_bound(m_Shown.begin(), m_Shown.end(), &chip, ByChip);
    // The search gives the first entry not below the address, which may be another chip's or the
    // end, so both are ruled out.
    if (it != m_Shown.end() && it->first == &chip) {
        it->second = &object;
        return;
    }
    // Inserting at the place found keeps the list sorted, which the binary searches rely on.
    m_Shown.insert(it, {&chip, &object});
}

engine::GameObject* ChipPool::Find(const Kessaro::CChip& chip) const {
    const auto it = std::lower_bound(m_Shown.begin(), m_Shown.end(), &chip, ByChip);
    return it != m_Shown.end() && it->first == &chip ? it->second : nullptr;
}

engine::GameObject* ChipPool::Forget(const Kessaro::CChip& chip) {
    const auto it = std::lower_bound(m_Shown.begin(), m_Shown.end(), &chip, ByChip);
    if (it == m_Shown.end() || it->first != &chip) return nullptr;
    engine::GameObject* object = it->second;
    m_Shown.erase(it);
    return object;
}

void ChipPool::ParkAll() {
    // Each chip's channel is read here, so the shown chips must still exist when this is called.
    for (const auto& [chip, object] : m_Shown) Park(chip->Channel, *object);
    m_Shown.clear();
}

void ChipPool::ParkShownInPlace() {
    for (const auto& [chip, object] : m_Shown) object->transform().SetLocalPosition(m_Parked);
}
