// The notation pass every chart's chip list goes through between reading and timing: bar lines,
// grace notes, stems, bar and beat numbers, note values, rests, tuplet brackets, clicks and dynamics.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "charts/CChip.h"
#include "charts/ChartEnums.h"
#include "charts/EChannel.h"

class StaffParser {
public:
    static constexpr int BASE_TICK = 13440;
    static constexpr int GRACE_NOTE_TICK = 210;
    static constexpr int THIRTY_SECOND_TICK = 420;
    static constexpr int SIXTEENTH_TICK = 840;
    static constexpr int EIGHTH_TICK = 1680;
    static constexpr int QUARTER_TICK = 3360;
    static constexpr int HALF_TICK = 6720;
    static constexpr int WHOLE_TICK = 13440;

    // The whole pass over one chart's list: sorts it, appends the notation chips and sorts again.
    // The position map is added to (not emptied) and then used for the dynamics marks, so it must
    // hold only chips that are still alive; without a map there are no dynamics. One parser object
    // per pass at a time; separate objects may run side by side.
    void Parser(Kessaro::ChipList& listChip, Kessaro::ChipPositionMap* listChipOfPosition);

    // Note value of a length in standard ticks; anything but an exact standard length gives GraceNote.
    static Kessaro::EDuration TickToDuration(int tick, int baseDuration);
    // Note value of a length inside a tuplet bracket: the next standard value up; 0 for 0.
    static Kessaro::EDuration TickToDurationLink(int tick, int baseDuration);
    // The largest of 3,360, 1,680, 840, 420 not above chipSize; 0 below 420.
    static int GetBaseLen(int chipSize);
    // The largest of 3,360, 1,680, 840, 420 that divides right_space; 0 when none does.
    static int GetChipLenFromLeftSpace(int right_space);
    // A voice group inside a tuplet bracket: its last chip carries a bracket flag or it starts with one.
    static bool IsLinkChip(const std::vector<Kessaro::CChip*>& temp);

private:
    using Group = std::vector<Kessaro::CChip*>;
    using LenRule = int (*)(int);

    void AddBarLinesGraceNotesAndStems(Kessaro::ChipList& listChip, size_t count, int64_t lastBarStart);
    void AddNotation(Kessaro::ChipList& listChip, size_t count, int64_t lastBarStart);
    void ApplyBarLength(const Kessaro::CChip& chip);

    void FillRest(Kessaro::ChipList& listChip, int64_t startPos, int64_t endPos, Kessaro::EChannel channel);
    void FillLinkRest(Kessaro::ChipList& listChip, int64_t startPos, int64_t endPos,
                      Kessaro::EChannel channel, int linkFlag);
    void FillChip(Kessaro::ChipList& listChip, const Group& chipList, int64_t endPos,
                  Kessaro::EChannel channel);
    void FillSpaceAtEndOfBeat(Kessaro::ChipList& listChip, const Group& chipList, int64_t endPos,
                              Kessaro::EChannel channel);
    void FillGroup(Kessaro::ChipList& listChip, const Group& chipList, int64_t endPos,
                   Kessaro::EChannel channel, LenRule lenRule);

    // Appends a chip the pass makes; a position past the int range (a chart ending near it) is dropped.
    Kessaro::CChip* Append(Kessaro::ChipList& listChip, int64_t pos, int number, Kessaro::EChannel channel,
                           int barNumber);
    static void ApplyDynamics(Kessaro::ChipPositionMap& listChipOfPosition);

    // Length of the first note group of the open tuplet bracket, upper and lower voice.
    int64_t linkTickS = 0;
    int64_t linkTickB = 0;

    // Running state of the second walk.
    int m_BaseBeat = 8;
    float m_BarLength = 1.0f;
    int m_BarNumber = 0;
    // Positions of every RestSoprano chip in the list: the existing-rest test of FillRest.
    std::unordered_set<int64_t> m_RestSopranoPositions;
};
