// The chip objects of a lane scene: one queue of parked objects per chart channel (bar lines, beat
// lines and the drum channels 12 to 30), and the chips shown now with their objects. An object
// that leaves the view is parked out of sight and reused; none is destroyed while the scene
// lives. Once the queues and the shown list have grown to what a song needs, nothing here
// allocates.
#pragma once

#include <array>
#include <cstddef>
#include <glm/vec3.hpp>
#include <utility>
#include <vector>

#include "charts/EChannel.h"

namespace engine {
class GameObject;
}
namespace Kessaro {
class CChip;
}

class ChipPool {
public:
    // Where parked objects wait, and where a new object first stands (local to its parent).
    static constexpr glm::vec3 kParkedPosition{0, 15, 0};
    static constexpr glm::vec3 kNewPosition{0, 30, 0};

    ChipPool() = default;
    // A pool whose drum queues start at `firstDrumChannel` (up to 30) and whose objects park at
    // `parked`; the default is the default lane scene's.
    ChipPool(int firstDrumChannel, const glm::vec3& parked);

    // Channels with a queue: bar lines (80), beat lines (81) and 12 to 30.
    static bool HasPool(Kessaro::EChannel channel);
    // Channels with a queue in this pool.
    bool Pools(Kessaro::EChannel channel) const;
    const glm::vec3& ParkedPosition() const { return m_Parked; }

    // The oldest parked object of the channel, taken out of its queue; null when none waits.
    engine::GameObject* Take(Kessaro::EChannel channel);
    // Moves the object to the parked position and queues it (a channel without a pool is ignored).
    void Park(Kessaro::EChannel channel, engine::GameObject& object);
    size_t ParkedCount(Kessaro::EChannel channel) const;

    // The shown chips and their objects.
    void Show(const Kessaro::CChip& chip, engine::GameObject& object);
    engine::GameObject* Find(const Kessaro::CChip& chip) const;
    // Forgets the chip and hands back its object (null when it was not shown).
    engine::GameObject* Forget(const Kessaro::CChip& chip);
    size_t ShownCount() const { return m_Shown.size(); }
    const std::vector<std::pair<const Kessaro::CChip*, engine::GameObject*>>& Shown() const {
        return m_Shown;
    }
    // Parks every shown object in its chip's queue and forgets them all.
    void ParkAll();
    // Moves every shown object to the parked position; they stay shown.
    void ParkShownInPlace();

private:
    // First in, first out, in a ring that only grows.
    struct Queue {
        std::vector<engine::GameObject*> ring;
        size_t head = 0;
        size_t count = 0;
        void Push(engine::GameObject* object);
        engine::GameObject* Pop();
    };
    static constexpr int kFirstDrumChannel = 12;
    static constexpr int kLastDrumChannel = 30;
    static constexpr size_t kQueues = kLastDrumChannel - kFirstDrumChannel + 1 + 2;
    static int QueueIndex(Kessaro::EChannel channel);

    std::array<Queue, kQueues> m_Queues;
    int m_FirstDrum = kFirstDrumChannel;
    glm::vec3 m_Parked = kParkedPosition;
    // Sorted by chip address: a lookup per moved chip each frame stays cheap.
    std::vector<std::pair<const Kessaro::CChip*, engine::GameObject*>> m_Shown;
};
