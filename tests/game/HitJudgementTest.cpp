// The judgement of one hit at the window boundaries, the late miss, and which pad takes which chip.
#include <gtest/gtest.h>

#include <string>

#include "game/HitJudgement.h"

namespace {

using Kessaro::EChannel;

// The windows of the local server's sample configuration.
GameRules::CJudge Windows() {
    GameRules::CJudge w;
    // Half-widths in milliseconds on either side of the chip's time: an error of 60 lies past
    // Perfect (40) but within Good (80), so it is judged Good.
    w.Miss = 150;
    w.Good = 80;
    w.Perfect = 40;
    return w;
}

TEST(HitJudgement, JudgesAtEachWindowBoundaryOnBothSides) {
    struct Case {
        double error;
        bool matches;  // inside the Miss window, so a hit can take the chip
        Judge judgement;
        const char* why;
    };
    // The boundaries are not alike. Perfect and Good include their own value while Miss leaves its
    // value out, so 80 is still Good but 150 can take no chip. In the last row 40.0000001 becomes
    // exactly 40 as a float, since floats near 40 are about 0.000004 apart, and so it counts as
    // Perfect.
    const Case cases[] = {
        {0, true, Judge::Perfect, "on time"},
        {39, true, Judge::Perfect, "inside Perfect"},
        {40, true, Judge::Perfect, "the Perfect window itself is Perfect"},
        {41, true, Judge::Good, "just past Perfect"},
        {79, true, Judge::Good, "inside Good"},
        {80, true, Judge::Good, "the Good window itself is Good"},
        {81, true, Judge::Miss, "just past Good"},
        {149, true, Judge::Miss, "inside Miss"},
        {150, false, Judge::Miss, "the Miss window itself matches nothing"},
        {151, false, Judge::Miss, "past the Miss window"},
        {40.0000001, true, Judge::Perfect, "compared in single precision"},
    };
    const auto w = Windows();
    for (const auto& c : cases) {
        // The judgement depends on the size of the error alone, so each row must give the same
        // result late and early.
        for (double sign : {1.0, -1.0}) {
            SCOPED_TRACE(std::string(c.why) + (sign > 0 ? " (late)" : " (early)"));
            EXPECT_EQ(game::IsWithinHitWindow(sign * c.error, w), c.matches);
            // A judgement has meaning only for a hit that can take the chip, so the judgement in
            // the 150 and 151 rows is a filler that is not checked.
            if (c.matches) {
                EXPECT_EQ(game::JudgeHit(sign * c.error, w), c.judgement);
            }
        }
    }
}

TEST(HitJudgement, ALetPassChipIsMissedOnlyStrictlyPastTheMissWindow) {
    struct Case {
        double late;
        bool missed;
    };
    // The error is signed here: a chip still 151 ms ahead is not missed. At exactly 150 a chip is
    // in between, as no hit can take it any more but it does not count as missed yet.
    const Case cases[] = {{149, false}, {150, false}, {151, true}, {-151, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.late);
        EXPECT_EQ(game::IsLateMiss(c.late, Windows()), c.missed);
    }
}

TEST(HitJudgement, ErrorIsLatePositiveAndIncludesTheRunOffset) {
    // The arguments are the hit time, the run offset and the chip time, combined as hit + offset -
    // chip. In the last check 990 + 20 - 1000 gives 10, so the offset turns an early hit into a
    // late one.
    EXPECT_DOUBLE_EQ(game::HitError_ms(1010.5, 0, 1000), 10.5);
    EXPECT_DOUBLE_EQ(game::HitError_ms(990, 0, 1000), -10);
    EXPECT_DOUBLE_EQ(game::HitError_ms(990, 20, 1000), 10);
}

// This follows from the Miss window leaving out its own value: an error of 0 is not below a window
// of 0.
TEST(HitJudgement, ZeroWindowsMatchNothing) {
    // Before the server's configuration every window is 0: no hit can match.
    EXPECT_FALSE(game::IsWithinHitWindow(0, GameRules::CJudge{}));
}

TEST(HitJudgement, PadTakesChipByLaneOrByStrictHiHatRule) {
    // Pads in the order HH, HHO, HP, CY, RD; 'x' where the pad takes the chip.
    const EPad pads[] = {EPad::HH, EPad::HHO, EPad::HP, EPad::CY, EPad::RD};
    struct Case {
        EChannel channel;
        const char* strict;
        const char* loose;
    };
    // Character p of each string stands for pads[p], so the strings, the pad list and the loop
    // bound of 5 must keep the same length and order. The strict rule splits only the three hi-hat
    // pads; CY and RD share their chips either way.
    const Case cases[] = {
        {EChannel::HiHatClose, "x....", "xxx.."}, {EChannel::HiHatOpen, ".x...", "xxx.."},
        {EChannel::LeftPedal, "..x..", "xxx.."},  {EChannel::Cymbal, "...xx", "...xx"},
        {EChannel::RideCymbal, "...xx", "...xx"},
    };
    for (const auto& c : cases) {
        for (int p = 0; p < 5; ++p) {
            SCOPED_TRACE("channel " + std::to_string(Kessaro::ToInt(c.channel)) + " pad " +
                         std::to_string(static_cast<int>(pads[p])));
            EXPECT_EQ(game::ChipBelongsToPad(c.channel, pads[p], true), c.strict[p] == 'x');
            EXPECT_EQ(game::ChipBelongsToPad(c.channel, pads[p], false), c.loose[p] == 'x');
        }
    }
}

TEST(HitJudgement, LinesAndPadsOutsideTheKitBelongToNothing) {
    EXPECT_FALSE(game::ChipBelongsToPad(EChannel::BarLine, EPad::SD, false));
    EXPECT_FALSE(game::ChipBelongsToPad(EChannel::BeatLine, EPad::HH, true));
    EXPECT_FALSE(game::ChipBelongsToPad(EChannel::Snare, EPad::GtR, false));
    EXPECT_FALSE(game::ChipBelongsToPad(EChannel::Snare, EPad::Unknown, false));
    // The strict rule does not narrow these lanes: the stick chip still goes to SD and the left
    // bass drum chip to BD.
    EXPECT_TRUE(game::ChipBelongsToPad(EChannel::SnareStick, EPad::SD, true));
    EXPECT_TRUE(game::ChipBelongsToPad(EChannel::LeftBassDrum, EPad::BD, true));
}

}  // namespace
