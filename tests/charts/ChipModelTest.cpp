// The chip record: its sort order, its voice and channel predicates, its constructors, and the
// saturating double-to-int conversion every chart calculation uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "charts/CChip.h"
#include "charts/ChartMath.h"

using Kessaro::CChip;
using Kessaro::EChannel;

namespace {

// CompareTo promises a sign, not a size. Reducing the result to -1, 0 or 1 lets it return a
// difference such as -10 and still match the table.
int Sign(int v) { return (v > 0) - (v < 0); }

// Lets a row name a channel by raw number, so the tables can step across range edges such as 11
// and 12 or go far outside, as with 4000.
EChannel Ch(int value) { return static_cast<EChannel>(value); }

}  // namespace

TEST(ChipModel, CompareToOrdersByPositionThenChannelPriority) {
    struct Case {
        int posA;
        EChannel a;
        int posB;
        EChannel b;
        int sign;
        const char* why;
    };
    // Lower priorities sort first. At equal ticks LeftBassDrum ranks after Guitar_RGB, which has
    // the hand drums' 7, so the sign is 1; Bass_RGx against LeftCymbal is 7 against 7 and gives 0.
    const Case cases[] = {
        {0, EChannel::BassDrum, 10, EChannel::BPM, -1, "position decides before priority"},
        {100, EChannel::Snare, 100, EChannel::BassDrum, -1, "hand drums (7) before the bass drum (8)"},
        {0, EChannel::BPMEx, 0, EChannel::BGM, -1, "a tempo chip before the music start"},
        {0, EChannel::BarLength, 0, EChannel::StemDir, -1, "bar length (3) before marks (5)"},
        {0, EChannel::SoftHeavySound, 0, EChannel::HiHatClose, -1, "marks before the drums they apply to"},
        {0, EChannel::LeftPedal, 0, EChannel::RestBasso, -1, "rests last"},
        {0, EChannel::LeftBassDrum, 0, EChannel::Guitar_RGB, 1, "guitar shares the hand-drum priority"},
        {0, EChannel::Bass_RGx, 0, EChannel::LeftCymbal, 0, "bass and hand drums compare equal"},
        {0, EChannel::Cymbal, 0, EChannel::LeftCymbal, 0, "equal priorities compare equal"},
        {0, EChannel::Invalid, 0, EChannel::BGM, 0, "a channel outside the table sorts like an unknown one"},
        {0, Ch(4000), 0, EChannel::BPM, 1, "a channel far past the table is not read from it"},
        {0, EChannel::RestSoprano, 0, Ch(168), 1, "channel 168 is no bass channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Both chips carry Number 1, so any difference must come from position or channel.
        const CChip a(c.posA, 1, c.a);
        const CChip b(c.posB, 1, c.b);
        EXPECT_EQ(Sign(a.CompareTo(b)), c.sign);
        // Swapping the operands must flip the sign, because a sort needs the same order from
        // either side. A row that expects 0 has to give 0 both ways.
        EXPECT_EQ(Sign(b.CompareTo(a)), -c.sign);
    }
}

TEST(ChipModel, VoiceAndChannelPredicates) {
    struct Case {
        int channel;
        int stemDir;
        bool visible, soprano, basso, wav;
        const char* why;
    };
    // The predicates cover different ranges: 12 and 28 are drawn and name a sound, 29 and 31 are
    // drawn without one, and 1 names a sound without being drawn. One predicate therefore cannot
    // stand in for another.
    const Case cases[] = {
        {11, 0, false, false, false, false, "below the drum range"},
        {12, 0, true, true, false, true, "first drum channel"},
        {19, 0, true, false, true, true, "a bass drum is lower voice without a stem mark"},
        {19, 1, true, true, false, true, "a bass drum with an up stem is upper voice"},
        {22, 2, true, false, true, true, "a cymbal with a down stem is lower voice"},
        {26, 0, true, true, false, true, "last channel of the upper voice"},
        {27, 0, true, false, true, true, "the hi-hat pedal is lower voice"},
        {28, 0, true, false, true, true, "last sound channel"},
        {29, 0, true, false, false, false, "drawn but names no sound"},
        {31, 0, true, false, false, false, "fill-in: drawn but names no sound"},
        {32, 0, false, false, false, false, "guitar is no drum"},
        {1, 0, false, false, false, true, "the music names a sound"},
        {80, 1, false, true, false, false, "the stem decides before the channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CChip chip(Ch(c.channel));
        // 0 means no stem mark, 1 up and 2 down. A mark overrides the channel, so it must be set
        // before the voice checks: channel 19 is lower voice at 0 but upper voice at 1.
        chip.StemDir = c.stemDir;
        EXPECT_EQ(chip.IsDrumsVisableChip(), c.visible);
        // Channel 80 with an up stem is upper voice yet not visible, so a true voice result does
        // not prove that the chip is a drum.
        EXPECT_EQ(chip.IsDrumsSoprano(), c.soprano);
        EXPECT_EQ(chip.IsDrumsBasso(), c.basso);
        EXPECT_EQ(chip.IsWAVChannel(), c.wav);
    }
}

TEST(ChipModel, ChannelKindPredicates) {
    struct Case {
        EChannel channel;
        bool bpm, piano, link;
    };
    const Case cases[] = {
        {EChannel::BPM, true, false, false},
        {EChannel::BPMEx, true, false, false},
        {EChannel::BarLength, false, false, false},
        {EChannel::Piano, false, true, false},
        {EChannel::LinkLineS, false, false, true},
        {EChannel::LinkLineB, false, false, true},
        {EChannel::LeftRightHand, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.channel));
        const CChip chip(c.channel);
        EXPECT_EQ(chip.IsBPMChip(), c.bpm);
        EXPECT_EQ(chip.IsPianoChip(), c.piano);
        EXPECT_EQ(chip.IsLinkChipFlag(), c.link);
        EXPECT_TRUE(chip[c.channel]);
        // Snare works as the counterexample because no row uses it; a Snare row added to the table
        // would fail here.
        EXPECT_FALSE(chip[EChannel::Snare]);
    }
}

TEST(ChipModel, ConstructorsSetOnlyTheirFields) {
    // The order is position, Number, NumberInternal, channel. The first three are all integers, so
    // the compiler accepts a swap; three different values make the checks below catch one.
    const CChip full(6720, 35, -35, EChannel::Snare);
    EXPECT_EQ(full.noteOnPos, 6720);
    EXPECT_EQ(full.Number, 35);
    EXPECT_EQ(full.NumberInternal, -35);
    EXPECT_EQ(full.Channel, EChannel::Snare);

    // Without an internal number the field must start at 0, and the timing, length and state
    // fields must start cleared too.
    const CChip three(100, 7, EChannel::BGM);
    EXPECT_EQ(three.NumberInternal, 0);
    EXPECT_EQ(three.Duration, Kessaro::EDuration::Unknown);
    EXPECT_EQ(three.DistanceFromBar, 0.0f);
    EXPECT_EQ(three.noteOffPos, 0);
    EXPECT_EQ(three.RealBarLength, 0.0);
    EXPECT_FALSE(three.IsUsed || three.IsHit || three.IsFlying || three.IsDotted || three.IsLeftHand);
}

TEST(ChipModel, SortPutsTempoFirstAndRestsLastAndKeepsEqualChipsInOrder) {
    Kessaro::ChipList chips;
    // This helper takes the channel before the number, while the CChip constructor takes the
    // number before the channel.
    const auto add = [&](int pos, EChannel channel, int number) {
        chips.push_back(std::make_unique<CChip>(pos, number, channel));
    };
    // The tick 3360 snare is added first and must end last. HiHatClose 1 and Snare 2 share tick 0
    // and a priority, so they must keep the order in which they were added, which takes a stable
    // sort.
    add(3360, EChannel::Snare, 1);
    add(0, EChannel::RestSoprano, 1);
    add(0, EChannel::BassDrum, 1);
    add(0, EChannel::HiHatClose, 1);
    add(0, EChannel::BGM, 1);
    add(0, EChannel::Snare, 2);
    add(0, EChannel::BPMEx, 1);
    Kessaro::SortChips(chips);

    // Copying out channel and number lets one comparison check the whole sequence. The number
    // tells the two snares apart: 2 is at tick 0, 1 at tick 3360.
    std::vector<std::pair<EChannel, int>> order;
    for (const auto& chip : chips) order.emplace_back(chip->Channel, chip->Number);
    const std::vector<std::pair<EChannel, int>> expected{
        {EChannel::BPMEx, 1},    {EChannel::BGM, 1},         {EChannel::HiHatClose, 1}, {EChannel::Snare, 2},
        {EChannel::BassDrum, 1}, {EChannel::RestSoprano, 1}, {EChannel::Snare, 1},
    };
    EXPECT_EQ(order, expected);
}

TEST(ChartMath, TruncToInt32SaturatesToIntMin) {
    // Values past either end give the minimum, even those past the top. -2147483648.9 truncates to
    // that same number, so the result alone does not tell a caller whether the input fitted.
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        double value;
        int32_t result;
        const char* why;
    };
    const Case cases[] = {
        {14.875, 14, "truncates toward zero"},
        {-14.875, -14, "negative values truncate toward zero too"},
        {2147483647.9, 2147483647, "largest value that fits"},
        {-2147483648.9, kMin, "smallest value that fits"},
        {2147483648.0, kMin, "just past the top"},
        {-2147483649.0, kMin, "just past the bottom"},
        {std::numeric_limits<double>::infinity(), kMin, "a tempo of 0 makes times infinite"},
        {-std::numeric_limits<double>::infinity(), kMin, "negative infinity"},
        {std::nan(""), kMin, "0 / 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // In C++ a plain cast of an infinity, a NaN or any double whose truncated value does not
        // fit is undefined, so the conversion has to settle these inputs itself.
        EXPECT_EQ(Kessaro::TruncToInt32(c.value), c.result);
    }
}
