// One event on a chart's time line (a drum hit, a tempo change, a notation mark) and the order every
// chip list is sorted in. Chips are shared by pointer; the chart's list owns them.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "charts/ChartEnums.h"
#include "charts/EChannel.h"

namespace Kessaro {

class CChip {
public:
    explicit CChip(EChannel channel);
    CChip(int onPos, int number, EChannel channel);
    CChip(int onPos, int number, int numberInternal, EChannel channel);

    EChannel Channel = EChannel::Invalid;
    // Set by the notation pass; Unknown until then.
    EDuration Duration = EDuration::Unknown;
    // Bar-length factor of a BarLength chip (1.0 = four quarters).
    double RealBarLength = 0.0;
    // Distance from the judge line, recomputed every frame by the play logic.
    float DistanceFromBar = 0.0f;
    int BarNumber = 0;
    int BeatNumber = 0;
    // Ticks: 13,440 a bar whatever its musical length.
    int noteOnPos = 0;
    int noteOffPos = 0;
    int noteOnTime_ms = 0;
    int noteOffTime_ms = 0;
    int noteOnTimeOffset_ms = 0;
    int Number = 0;
    // Key of the sound or tempo definition; negative while the chart has not defined it.
    int NumberInternal = 0;
    int Index = 0;
    int StemDir = 0;      // 0 none, 1 up (upper voice), 2 down (lower voice)
    int LinkFlag = 0;     // ELinkType of the tuplet bracket, 0 outside brackets
    int SoftOrHeavy = 0;  // 0 normal, 1 soft, 2 heavy
    bool IsFlying = false;
    bool IsUsed = false;
    bool IsUsedNoteOff = false;
    bool IsHit = false;
    bool IsDotted = false;
    bool IsLeftHand = false;

    bool IsBPMChip() const;
    bool IsPianoChip() const;
    // Channels 12 to 31: the chips drawn on drum lanes.
    bool IsDrumsVisableChip() const;
    bool IsLinkChipFlag() const;
    bool IsDrumsSoprano() const;
    bool IsDrumsBasso() const;
    // BGM and 12 to 28: the chips that name a sound definition.
    bool IsWAVChannel() const;
    bool operator[](EChannel channel) const { return Channel == channel; }

    // Negative, 0 or positive: by position, then by channel priority (tempo and bar length first,
    // then marks and sounds, hand-played drums, feet, rests).
    int CompareTo(const CChip& other) const;
};

using ChipList = std::vector<std::unique_ptr<CChip>>;
// Tick position -> the chips at it, in list order.
using ChipPositionMap = std::map<int, std::vector<CChip*>>;

// Sorts by CompareTo. Stable, so equal chips keep the order they were read or made in.
void SortChips(ChipList& chips);

}  // namespace Kessaro
