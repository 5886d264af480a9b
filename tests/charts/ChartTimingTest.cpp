// Chart timing: ticks to milliseconds along tempo and bar-length changes, charts longer than the
// 32-bit product allows, a tempo of 0, and the per-frame distance.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "charts/CChipExtension.h"

using Kessaro::CBPM;
using Kessaro::CChip;
using Kessaro::CChipExtension;
using Kessaro::EChannel;

namespace {

// Checks how CChipExtension turns chip positions into milliseconds and adjusts them afterwards.
// The table of charts goes through Times, which builds the chips, runs the calculation over the
// whole list and collects the note-on times. The remaining tests build chips by hand to look at
// note-off times, the running state, distances, later adjustments and index assignment. Expected
// values rest on a bar of 13440 ticks, which lasts 2000 ms at 120 bpm.
constexpr int kBar = 13440;
constexpr int kIntMin = std::numeric_limits<int32_t>::min();

// The defaults keep the tables short: {kBar} alone is a snare chip one bar in.
struct ChipSpec {
    int pos;
    EChannel channel = EChannel::Snare;
    int number = 1;          // also the tempo definition key of a BPMEx chip
    double barLength = 0.0;  // of a BarLength chip
};

// Builds the list in the given order (already sorted), times it and returns the note-on times.
std::vector<int> Times(const std::vector<ChipSpec>& specs, const std::map<int, CBPM>& listBPM = {},
                       double basebpm = 0.0) {
    Kessaro::ChipList chips;
    for (const auto& s : specs) {
        auto chip = std::make_unique<CChip>(s.pos, s.number, s.number, s.channel);
        chip->RealBarLength = s.barLength;
        chips.push_back(std::move(chip));
    }
    CChipExtension::CalculateAllPlayPositions(chips, basebpm, listBPM);
    std::vector<int> times;
    for (const auto& chip : chips) times.push_back(chip->noteOnTime_ms);
    return times;
}

}  // namespace

TEST(ChartTiming, FollowsTempoAndBarLengthChanges) {
    // Both definitions lead to 150 bpm in the cases below: key 1 holds it outright, key 2 adds its
    // 30 to a base of 120. A bar then lasts 1600 ms.
    const std::map<int, CBPM> tempos{{1, CBPM{150.0, 1, 0}}, {2, CBPM{30.0, 2, 5}}};
    struct Case {
        std::vector<ChipSpec> chips;
        double basebpm;
        std::vector<int> times;
        const char* why;
    };
    // Two cases worked through: 100 ticks times 625 is 62,500; divided by 35 and truncated that is
    // 1,785, and 1,785 / 120 = 14.875 is stored as 14. In the same way 600 bars are 8,064,000
    // ticks, and times 625 that is 5,040,000,000, more than 32 bits hold.
    const Case cases[] = {
        {{{kBar}, {3360}}, 0, {2000, 500}, "120 bpm: a bar is 2 s, a quarter 500 ms"},
        {{{100}}, 0, {14}, "62,500 / 35 truncates to 1,785 before the tempo divides it"},
        {{{2 * kBar, EChannel::BPMEx, 1}, {2 * kBar}, {3 * kBar}},
         0,
         {4000, 4000, 5600},
         "a tempo change applies from its own position on"},
        {{{kBar, EChannel::BarLength, 0, 0.75}, {2 * kBar}, {3 * kBar}},
         0,
         {2000, 3500, 5000},
         "a bar length of 0.75 shortens every later bar"},
        {{{0, EChannel::BPM, 30}, {kBar}}, 120, {0, 1600}, "a BPM chip adds its number to the base tempo"},
        {{{0, EChannel::BPMEx, 1}, {kBar}},
         100,
         {0, 1600},
         "the header tempo (zz 00) ignores the base tempo"},
        {{{0, EChannel::BPMEx, 2}, {kBar}}, 120, {0, 1600}, "a defined tempo zz adds the base tempo"},
        {{{0, EChannel::BPMEx, -7}, {kBar}}, 0, {0, 2000}, "an undefined tempo leaves the tempo unchanged"},
        {{{600 * kBar}}, 0, {1200000}, "600 bars after the last change: no 32-bit wrap"},
        {{{kBar, EChannel::BPMEx, 1}, {kBar + 700 * kBar}},
         0,
         {2000, 2000 + 1120000},
         "700 bars after a tempo change"},
        {{{kBar, EChannel::BPM, 0}, {kBar}, {2 * kBar}},
         0,
         {2000, 2000, kIntMin},
         "tempo 0: chips at the change keep its time, later ones saturate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Times(c.chips, tempos, c.basebpm), c.times);
    }
}

TEST(ChartTiming, NoteOffTimesFollowTheSameState) {
    Kessaro::ChipList chips;
    chips.push_back(std::make_unique<CChip>(0, 0, 1, EChannel::BPMEx));
    auto piano = std::make_unique<CChip>(kBar, 60, EChannel::Piano);
    // 3360 ticks are a quarter of a bar. At 60 bpm a bar lasts 4000 ms, so the note ends 1000 ms
    // after its start.
    piano->noteOffPos = kBar + 3360;
    chips.push_back(std::move(piano));
    CChipExtension::CalculateAllPlayPositions(chips, 0, {{1, CBPM{60.0, 1, 0}}});
    EXPECT_EQ(chips[1]->noteOnTime_ms, 4000);
    EXPECT_EQ(chips[1]->noteOffTime_ms, 5000);
}

TEST(ChartTiming, CalculatePlayPositionReportsTheBarAndMovesTheState) {
    // Five ticks past the bar line, so the test can tell the chip's own position, expected in
    // basePos, from the start of bar 2.
    CChip chip(2 * kBar + 5, 0, 1, EChannel::BPMEx);
    double bpm = 120.0, barLength = 1.0;
    int basePos = 0, ms = 0, nBar = -1;
    CChipExtension::CalculatePlayPosition(chip, 0, {{1, CBPM{90.0, 1, 0}}}, bpm, barLength, basePos, ms,
                                          nBar);
    EXPECT_EQ(nBar, 2);
    EXPECT_EQ(basePos, 2 * kBar + 5);
    EXPECT_EQ(ms, chip.noteOnTime_ms);
    EXPECT_EQ(bpm, 90.0);
    EXPECT_EQ(barLength, 1.0);
}

// The sum is (1000 - 40 - 900) * 0.5 = 30; without the offset it would be 50.
TEST(ChartTiming, DistanceFromBarCountsTheClickOffset) {
    CChip click(0, 2, EChannel::Click);
    click.noteOnTime_ms = 1000;
    click.noteOnTimeOffset_ms = -40;
    CChipExtension::CalcDistanceFromBar(click, 900.0f, 0.5f);
    EXPECT_FLOAT_EQ(click.DistanceFromBar, 30.0f);

    CChip saturated(0, 1, EChannel::Snare);
    saturated.noteOnTime_ms = kIntMin;
    saturated.noteOnTimeOffset_ms = -1;  // must not overflow the sum
    CChipExtension::CalcDistanceFromBar(saturated, 0.0f, 1.0f);
    // A sum that wrapped around would come out as a large positive distance and fail here.
    EXPECT_LT(saturated.DistanceFromBar, -2.0e9f);
}

TEST(ChartTiming, MusicAdjustmentAndPlaySpeedTouchOnlyWhatTheySay) {
    CChip bgm(0, 1, EChannel::BGM), snare(0, 1, EChannel::Snare);
    bgm.noteOnTime_ms = snare.noteOnTime_ms = 1000;
    CChipExtension::AddPlayPositionMsForSE(bgm, -30);
    CChipExtension::AddPlayPositionMsForSE(snare, -30);
    EXPECT_EQ(bgm.noteOnTime_ms, 970);
    EXPECT_EQ(snare.noteOnTime_ms, 1000);

    snare.noteOffTime_ms = 2000;
    // 1000 / 0.75 is 1333.3, stored as 1333; the note-off time is expected to stay. A speed of 0
    // must change nothing, and a tiny one pushes the time out of range, where it saturates at
    // kIntMin.
    CChipExtension::ApplyPlaySpeed(snare, 0.75);
    EXPECT_EQ(snare.noteOnTime_ms, 1333);
    EXPECT_EQ(snare.noteOffTime_ms, 2000);
    CChipExtension::ApplyPlaySpeed(snare, 0.0);
    EXPECT_EQ(snare.noteOnTime_ms, 1333);
    CChipExtension::ApplyPlaySpeed(snare, 1e-300);
    EXPECT_EQ(snare.noteOnTime_ms, kIntMin);
}

TEST(ChartTiming, IndexAssignmentsKeepToTheirChannels) {
    CChip bpm(0, 1, -1, EChannel::BPMEx), wav(0, 1, -1, EChannel::LeftBassDrum),
        line(0, 1, -1, EChannel::BarLine);
    // Every chip gets both calls. The WAV call comes second, so it would overwrite the 4 in bpm if
    // it reached that channel; the bar line must take neither index.
    for (CChip* chip : {&bpm, &wav, &line}) {
        CChipExtension::AssignBPMIndex(*chip, 4);
        CChipExtension::AssignWAVIndex(*chip, 9);
    }
    EXPECT_EQ(bpm.NumberInternal, 4);
    EXPECT_EQ(wav.NumberInternal, 9);
    EXPECT_EQ(line.NumberInternal, -1);

    // Only the last call changes the index: the flag must be true and the next argument must equal
    // the 1 that the line was built with. Then the 3 is taken over.
    CChipExtension::AdjustInternalIndex(line, false, 1, 3);
    EXPECT_EQ(line.NumberInternal, -1);
    CChipExtension::AdjustInternalIndex(line, true, 2, 3);
    EXPECT_EQ(line.NumberInternal, -1);
    CChipExtension::AdjustInternalIndex(line, true, 1, 3);
    EXPECT_EQ(line.NumberInternal, 3);
}
