// The chip record's predicates and its sort order.
#include "charts/CChip.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Kessaro {
namespace {

// Answers questions about a chip from its channel number and stem direction, and puts chips into
// the order in which the later passes walk a chart. CompareTo looks at the tick first and asks the
// priority table only on a tie, and SortChips builds on it. The table is filled at compile time,
// so finding a priority costs one lookup.
constexpr int kDefaultPriority = 5;

constexpr std::array<uint8_t, 256> kChannelPriority = [] {
    std::array<uint8_t, 256> table{};
    table.fill(kDefaultPriority);
    table[0x02] = table[0x03] = table[0x08] = 3;
    for (int c = 12; c <= 26; ++c) table[c] = 7;
    for (int c = 32; c <= 39; ++c) table[c] = 7;
    for (int c = 160; c <= 167; ++c) table[c] = 7;
    // Set after the ranges above, so that these values win wherever a range has already given the
    // same channel a 7.
    table[ToInt(EChannel::BassDrum)] = 8;
    table[ToInt(EChannel::LeftPedal)] = 8;
    table[ToInt(EChannel::LeftBassDrum)] = 8;
    table[ToInt(EChannel::RestSoprano)] = 9;
    table[ToInt(EChannel::RestBasso)] = 9;
    return table;
}();

// A channel outside the table (Invalid, or a value no chart can write) sorts like an unknown one.
int Priority(EChannel channel) {
    const int c = ToInt(channel);
    return c >= 0 && c < 256 ? kChannelPriority[c] : kDefaultPriority;
}

bool InRange(EChannel channel, int low, int high) {
    const int c = ToInt(channel);
    return c >= low && c <= high;
}

}  // namespace

CChip::CChip(EChannel channel) : Channel(channel) {}

CChip::CChip(int onPos, int number, EChannel channel) : Channel(channel), noteOnPos(onPos), Number(number) {}

CChip::CChip(int onPos, int number, int numberInternal, EChannel channel)
    : Channel(channel), noteOnPos(onPos), Number(number), NumberInternal(numberInternal) {}

bool CChip::IsBPMChip() const { return Channel == EChannel::BPMEx || Channel == EChannel::BPM; }

bool CChip::IsPianoChip() const { return Channel == EChannel::Piano; }

bool CChip::IsDrumsVisableChip() const { return InRange(Channel, 12, 31); }

bool CChip::IsLinkChipFlag() const {
    return Channel == EChannel::LinkLineS || Channel == EChannel::LinkLineB;
}

// A StemDir other than 0 decides alone and the channel is then ignored: a bass drum chip with
// StemDir 1 counts as soprano. At 0 the channel decides, and the bass drum is taken out of 12 to
// 26 because it belongs to the lower voice.
bool CChip::IsDrumsSoprano() const {
    return StemDir == 1 || (StemDir == 0 && InRange(Channel, 12, 26) && Channel != EChannel::BassDrum);
}

bool CChip::IsDrumsBasso() const {
    return StemDir == 2 ||
           (StemDir == 0 && (Channel == EChannel::BassDrum || Channel == EChannel::LeftPedal ||
                             Channel == EChannel::LeftBassDrum));
}

bool CChip::IsWAVChannel() const { return Channel == EChannel::BGM || InRange(Channel, 12, 28); }

int CChip::CompareTo(const CChip& other) const {
    if (noteOnPos != other.noteOnPos) return noteOnPos < other.noteOnPos ? -1 : 1;
    const int mine = Priority(Channel);
    const int theirs = Priority(other.Channel);
    // A smaller priority sorts first: at one tick, 3 comes before 7.
    if (mine != theirs) return mine < theirs ? -1 : 1;
    return 0;
}

void SortChips(ChipList& chips) {
    std::stable_sort(chips.begin(), chips.end(),
                     [](const std::unique_ptr<CChip>& a, const std::unique_ptr<CChip>& b) {
                         return a->CompareTo(*b) < 0;
                     });
}

}  // namespace Kessaro
