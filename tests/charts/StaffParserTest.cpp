// The notation pass: bar lines, grace notes, stems, numbering, note values and rests, tuplet brackets,
// clicks and beat lines, dynamics, and charts whose bar lengths or beat units are absurd.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "charts/CChip.h"
#include "charts/StaffParser.h"

using Kessaro::CChip;
using Kessaro::ChipList;
using Kessaro::ChipPositionMap;
using Kessaro::EChannel;
using Kessaro::EDuration;

namespace {

// Ticks in a bar, whatever its length factor: the factor changes the width of the beats, not of
// the bar. At factor 1 a quarter is 3360 ticks, an eighth 1680, a sixteenth 840 and a
// thirty-second 420.
constexpr int kBar = 13440;

struct ChipSpec {
    int pos;
    EChannel channel;
    int number = 1;
    double barLength = 0.0;  // of a BarLength chip
};

ChipList Make(const std::vector<ChipSpec>& rows) {
    ChipList chips;
    for (const auto& s : rows) {
        // The row's number is passed for both of the constructor's number arguments, so a test
        // cannot set them apart. The bar length is then written to every chip and stays 0 where
        // the row gives none.
        auto chip = std::make_unique<CChip>(s.pos, s.number, s.number, s.channel);
        chip->RealBarLength = s.barLength;
        chips.push_back(std::move(chip));
    }
    return chips;
}

ChipList Parse(const std::vector<ChipSpec>& rows, bool withMap = true) {
    ChipList chips = Make(rows);
    ChipPositionMap map;
    // The pass works on the list in place, adding chips and filling in fields. The map is local
    // and dropped on return, so tests that inspect it must call the parser themselves; a null map
    // is allowed and leaves the dynamics out.
    StaffParser().Parser(chips, withMap ? &map : nullptr);
    return chips;
}

// These names are part of the expected strings in the tests below, so renaming one means changing
// those too. A channel not listed here, such as BPM, prints as "?" and cannot be told from another
// unlisted one.
const char* Name(EChannel c) {
    switch (c) {
        case EChannel::BarLength:
            return "BarLength";
        case EChannel::BaseBeat:
            return "BaseBeat";
        case EChannel::SnareStick:
            return "SS";
        case EChannel::HiHatClose:
            return "HH";
        case EChannel::Snare:
            return "SD";
        case EChannel::BassDrum:
            return "BD";
        case EChannel::HighTom:
            return "HT";
        case EChannel::LowTom:
            return "LT";
        case EChannel::Cymbal:
            return "CY";
        case EChannel::FloorTom:
            return "FT";
        case EChannel::HiHatOpen:
            return "HHO";
        case EChannel::LeftPedal:
            return "LP";
        case EChannel::LinkLineS:
            return "LinkS";
        case EChannel::LinkLineB:
            return "LinkB";
        case EChannel::SoftHeavySound:
            return "SoftHeavy";
        case EChannel::RestSoprano:
            return "RS";
        case EChannel::RestBasso:
            return "RB";
        case EChannel::BarLine:
            return "BarLine";
        case EChannel::BeatLine:
            return "BeatLine";
        case EChannel::Click:
            return "Click";
        case EChannel::StemDir:
            return "StemDir";
        default:
            return "?";
    }
}

bool IsNoteOrRest(const CChip& c) {
    return c.IsDrumsVisableChip() || c.IsLinkChipFlag() || c.Channel == EChannel::RestSoprano ||
           c.Channel == EChannel::RestBasso;
}

// The notes, rests and brackets before `window`, as "name@pos:duration" with '.' for a dot, '^'/'v'
// for a drum's stem and "g" for a grace note; durations count thirty-seconds (8 a quarter).
std::string Notes(const ChipList& chips, int window = 3360) {
    std::string out;
    for (const auto& c : chips) {
        // The window is exclusive: with 3360, a chip at tick 3360 is left out, so the result
        // covers just the first beat at factor 1. Bar lines, beat lines and clicks are filtered
        // out to keep the expected text short.
        if (c->noteOnPos >= window || !IsNoteOrRest(*c)) continue;
        if (!out.empty()) out += ' ';
        out += std::string(Name(c->Channel)) + "@" + std::to_string(c->noteOnPos) + ":";
        // The grace value is stored as -1, which would be easy to misread next to the lengths, so
        // it prints as "g". It is also the fallback for lengths with no standard value, so "g"
        // with a stem mark is a full note and not an ornament.
        out += c->Duration == EDuration::GraceNote ? "g" : std::to_string(static_cast<int>(c->Duration));
        if (c->IsDotted) out += '.';
        // A stem of 1 points up and 2 points down. A drum chip with neither mark was left without
        // a stem, which is how a real grace note shows.
        if (c->IsDrumsVisableChip() && c->StemDir == 1) out += '^';
        if (c->IsDrumsVisableChip() && c->StemDir == 2) out += 'v';
    }
    return out;
}

std::vector<int> Positions(const ChipList& chips, EChannel channel, int number = -1) {
    std::vector<int> out;
    for (const auto& c : chips) {
        // A negative number, the default, accepts chips of every number. For clicks the filter
        // separates the bar starts, number 1, from the other beats, number 2.
        if (c->Channel == channel && (number < 0 || c->Number == number)) out.push_back(c->noteOnPos);
    }
    return out;
}

// One row per chip: position, channel, Number, Duration, dotted, StemDir, LinkFlag, SoftOrHeavy,
// BarNumber, BeatNumber.
std::string Dump(const ChipList& chips) {
    std::string out = "   pos channel    num dur dot stem link soft bar beat\n";
    char line[128];
    for (const auto& c : chips) {
        // The column widths here fix the layout that the two expected dumps are compared with, so
        // a change of width or order must be made in them too. The buffer size limits the write,
        // and a row that did not fit would be cut rather than overrun it.
        std::snprintf(line, sizeof line, "%6d %-10s %4d %3d %3d %4d %4d %4d %3d %4d\n", c->noteOnPos,
                      Name(c->Channel), c->Number, static_cast<int>(c->Duration), c->IsDotted ? 1 : 0,
                      c->StemDir, c->LinkFlag, c->SoftOrHeavy, c->BarNumber, c->BeatNumber);
        out += line;
    }
    return out;
}

// About thirty chips over two bars: both voices, grace notes, stem marks, dynamics and tuplet
// brackets in both voices, one starting with a rest and one crossing a beat.
const std::vector<ChipSpec> kGoldenChart = {
    // Bar 0, beat 0: hi-hat eighths over a bass drum, a snare on the off-beat.
    {0, EChannel::HiHatClose},
    {0, EChannel::BassDrum},
    {1680, EChannel::HiHatClose},
    {1680, EChannel::Snare},
    {2520, EChannel::BassDrum},
    // Beat 1: an eighth triplet on the snare that starts with a rest.
    {3360, EChannel::LinkLineS, 1},
    {4480, EChannel::Snare},
    {5600, EChannel::LinkLineS, 2},
    {5600, EChannel::Snare},
    // Beat 2: hi-hat sixteenths, the bass drum from the second one.
    {6720, EChannel::HiHatClose},
    {7560, EChannel::HiHatClose},
    {7560, EChannel::BassDrum},
    {8400, EChannel::HiHatClose},
    {8400, EChannel::BassDrum},
    {9240, EChannel::HiHatClose},
    // Beat 3: an accented flam on the snare with a crash and a bass drum.
    {10080, EChannel::SoftHeavySound, 8},
    {10080, EChannel::Snare},
    {10080, EChannel::Cymbal},
    {10080, EChannel::BassDrum},
    {10180, EChannel::Snare},
    // Bar 1, beats 0 and 1: a quarter triplet that starts on the off-beat and crosses the beat.
    {kBar, EChannel::HiHatClose},
    {kBar, EChannel::BassDrum},
    {kBar + 1680, EChannel::LinkLineS, 1},
    {kBar + 1680, EChannel::Snare},
    {kBar + 3920, EChannel::Snare},
    {kBar + 6160, EChannel::LinkLineS, 2},
    {kBar + 6160, EChannel::Snare},
    // Beat 2: a bass-drum triplet under a lower bracket, hi-hat eighths above it.
    {kBar + 6720, EChannel::LinkLineB, 1},
    {kBar + 6720, EChannel::BassDrum},
    {kBar + 6720, EChannel::HiHatClose},
    {kBar + 7840, EChannel::BassDrum},
    {kBar + 8400, EChannel::HiHatClose},
    {kBar + 8960, EChannel::LinkLineB, 2},
    {kBar + 8960, EChannel::BassDrum},
    // Beat 3: a bass drum forced up beside a soft crash.
    {kBar + 10080, EChannel::StemDir, 1},
    {kBar + 10080, EChannel::BassDrum},
    {kBar + 10080, EChannel::SoftHeavySound, 1},
    {kBar + 10080, EChannel::Cymbal},
};

}  // namespace

TEST(StaffParser, SingleSnareGetsBarLinesRestsClicksAndBeatLines) {
    ChipList chips = Make({{0, EChannel::Snare}});
    ChipPositionMap map;
    StaffParser().Parser(chips, &map);
    // The last chip is in bar 0, so the notation covers that bar and bar lines run on to bar 3.
    // The snare fills its quarter beat, and the three empty beats get a quarter rest of value 8
    // each. At one position the line comes first, then the click, then notes and rests.
    EXPECT_EQ(Dump(chips), R"(   pos channel    num dur dot stem link soft bar beat
     0 BarLine    1295   0   0    0    0    0   0    0
     0 Click         1   0   0    0    0    0   0    0
     0 SD            1   8   0    1    0    0   0    0
  3360 BeatLine   1295   0   0    0    0    0   0    0
  3360 Click         2   0   0    0    0    0   0    0
  3360 RS            1   8   0    0    0    0   0    0
  6720 BeatLine   1295   0   0    0    0    0   0    0
  6720 Click         2   0   0    0    0    0   0    0
  6720 RS            1   8   0    0    0    0   0    0
 10080 BeatLine   1295   0   0    0    0    0   0    0
 10080 Click         2   0   0    0    0    0   0    0
 10080 RS            1   8   0    0    0    0   0    0
 13440 BarLine    1295   0   0    0    0    0   1    0
 26880 BarLine    1295   0   0    0    0    0   2    0
 40320 BarLine    1295   0   0    0    0    0   3    0
)");

    // Two checks together show that the map covers the whole list: each entry lies under its own
    // position, and the entries add up to the number of chips, including those the pass inserted.
    size_t mapped = 0;
    for (const auto& [pos, atPos] : map) {
        for (const CChip* c : atPos) EXPECT_EQ(c->noteOnPos, pos);
        mapped += atPos.size();
    }
    EXPECT_EQ(mapped, chips.size());
    // Pointers are compared, not contents, because the map refers to the chips owned by the list.
    // They must not be used after the list is gone.
    EXPECT_EQ(map.at(0).front(), chips.front().get()) << "the map keeps the list order";
}

TEST(StaffParser, EmptyListStaysEmpty) {
    ChipList chips;
    ChipPositionMap map;
    // With no chip there is no last bar to count from, so not even the bar lines that normally
    // follow the end are added.
    StaffParser().Parser(chips, &map);
    EXPECT_TRUE(chips.empty());
    EXPECT_TRUE(map.empty());
}

TEST(StaffParser, LaterHitOnTheSamePadWithin210TicksIsAGraceNote) {
    struct Case {
        std::vector<ChipSpec> chips;
        const char* graces;  // per drum chip in sorted order: 'g' grace note, '.' a note
        const char* why;
    };
    // The distance is measured from the first hit of the group, with 210 still inside and 211
    // outside. In the bar line case the two snares are just 80 ticks apart, at 13400 and 13480,
    // yet both stay notes because the group is emptied at 13440.
    const Case cases[] = {
        {{{100, EChannel::Snare}, {250, EChannel::Snare}}, ".g", "150 ticks later on the same drum"},
        {{{0, EChannel::Snare}, {100, EChannel::SnareStick}}, ".g", "the stick is played on the snare pad"},
        {{{0, EChannel::Snare}, {100, EChannel::HighTom}}, "..", "another pad"},
        {{{0, EChannel::Snare}, {300, EChannel::Snare}}, "..", "a gap of 300 empties the group"},
        {{{0, EChannel::Snare}, {210, EChannel::Snare}}, ".g", "210 ticks is still within"},
        {{{0, EChannel::Snare}, {211, EChannel::Snare}}, "..", "211 ticks is not"},
        {{{0, EChannel::HiHatClose}, {0, EChannel::Snare}, {100, EChannel::Snare}},
         "..g",
         "any chip of the group counts, not only the first"},
        {{{0, EChannel::Snare}, {100, EChannel::Snare}, {200, EChannel::Snare}},
         ".gg",
         "grace notes do not join the group, the first hit stays its start"},
        {{{0, EChannel::HiHatClose}, {100, EChannel::HiHatOpen}},
         "..",
         "open and closed hi-hat are two pads"},
        {{{kBar - 40, EChannel::Snare}, {kBar + 40, EChannel::Snare}},
         "..",
         "the group starts afresh at each bar line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string graces;
        for (const auto& chip : Parse(c.chips)) {
            // The parsed list also holds the inserted lines, clicks and rests, which have no stem
            // either and would be counted as grace notes without this filter.
            if (!chip->IsDrumsVisableChip()) continue;
            // Off-grid notes may get the grace value as well; a grace note is the one left without a stem.
            const bool grace = chip->StemDir == 0;
            graces += grace ? 'g' : '.';
            if (grace) {
                // The value is checked in one direction: a grace note must have it, but a note
                // that has it need not be a grace note.
                EXPECT_EQ(chip->Duration, EDuration::GraceNote);
            }
        }
        EXPECT_EQ(graces, c.graces);
    }
}

TEST(StaffParser, NoteValuesRestsAndVoices) {
    struct Case {
        std::vector<ChipSpec> chips;
        int window;
        const char* notes;
        const char* why;
    };
    // In the case with snares at 0 and 2100, the first has 2100 ticks of space and takes an
    // eighth, 1680, which leaves 420 for a thirty-second rest. The second has 1260 to the beat
    // end; 840 does not divide that but 420 does, so it becomes a thirty-second and a sixteenth
    // rest fills the remaining 840.
    const Case cases[] = {
        {{{0, EChannel::BassDrum}}, 3360, "BD@0:8v", "a bass drum is lower voice with its stem down"},
        {{{0, EChannel::HiHatClose}, {1680, EChannel::BassDrum}},
         3360,
         "HH@0:8^ RB@0:4 BD@1680:4v",
         "a lower-voice note after the beat start gets a basso rest before it"},
        {{{0, EChannel::HiHatClose}, {1680, EChannel::StemDir, 1}, {1680, EChannel::BassDrum}},
         3360,
         "HH@0:4^ BD@1680:4^",
         "a stem mark moves the bass drum into the upper voice"},
        {{{0, EChannel::StemDir, 2}, {0, EChannel::Snare}, {1680, EChannel::Snare}},
         3360,
         "SD@0:8v SD@1680:4^",
         "a stem mark sets only the chips at its own position"},
        {{{0, EChannel::Snare}, {2520, EChannel::Snare}},
         3360,
         "SD@0:4.^ SD@2520:2^",
         "a dotted eighth, then a sixteenth to the beat end"},
        {{{0, EChannel::Snare}, {2100, EChannel::Snare}},
         3360,
         "SD@0:4^ RS@1680:1 SD@2100:1^ RS@2520:2",
         "an eighth and a thirty-second rest; the next note takes the largest length dividing its space"},
        {{{0, EChannel::Snare}, {5880, EChannel::Snare}},
         6720,
         "SD@0:8^ RS@3360:4. SD@5880:2^",
         "a dotted rest"},
        {{{0, EChannel::HiHatClose}, {840, EChannel::BassDrum}},
         3360,
         "HH@0:8^ RB@0:2 BD@840:2v RB@1680:4",
         "a note that fits no standard length is cut and rested out"},
        {{{1680, EChannel::HiHatClose}, {2520, EChannel::BassDrum}},
         3360,
         "RS@0:4 HH@1680:4^ BD@2520:2v",
         "a soprano rest at the beat start also blocks the basso rest there"},
        {{{0, EChannel::BaseBeat, 4}, {0, EChannel::Snare}},
         6720,
         "SD@0:4^ RS@3360:4",
         "base beat 4: a beat is an eighth"},
        {{{0, EChannel::BaseBeat, 16}, {0, EChannel::Snare}},
         3360,
         "SD@0:16^",
         "base beat 16: a beat is a half"},
        {{{0, EChannel::BarLength, 1, 0.75}, {0, EChannel::Snare}},
         kBar,
         "SD@0:8^ RS@4480:8 RS@8960:8",
         "bar length 0.75: three quarter beats of 4,480 ticks"},
        {{{0, EChannel::BarLength, 1, 0.25}},
         kBar,
         "RS@0:32",
         "a bar that is one empty beat gets a whole rest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The window is chosen per case to end on a beat or bar boundary, so that rests in later
        // beats do not clutter the expected string.
        EXPECT_EQ(Notes(Parse(c.chips), c.window), c.notes);
    }
}

TEST(StaffParser, BeatsClicksAndBeatLinesFollowTheBarLength) {
    struct Case {
        double barLength;
        int barOfChange;
        std::vector<int> beatLines;
        const char* why;
    };
    // A beat is 3360 ticks divided by the factor: 0.75 gives 4480 and 1.5 gives 2240. With 0.875
    // it is 3840, so the fourth beat starts at 11520 and ends at 15360, which is 1920 ticks into
    // the next bar. No beat line falls on the bar start, where the bar line already stands.
    const Case cases[] = {
        {1.0, 0, {3360, 6720, 10080}, "four quarters"},
        {0.75, 0, {4480, 8960}, "three beats"},
        {0.875, 0, {3840, 7680, 11520}, "the fourth beat reaches past the bar end"},
        {1.5, 0, {2240, 4480, 6720, 8960, 11200}, "six beats of 2,240 ticks"},
        {0.25, 0, {}, "one beat, no line inside the bar"},
        {0.75, 1, {3360, 6720, 10080, kBar + 4480, kBar + 8960}, "a change takes effect from its bar on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const int start = c.barOfChange * kBar;
        const ChipList chips =
            Parse({{start, EChannel::BarLength, 1, c.barLength}, {start, EChannel::Snare}});
        EXPECT_EQ(Positions(chips, EChannel::BeatLine), c.beatLines);
        // Each beat line has a click of number 2 at the same tick, so both lists must be equal.
        EXPECT_EQ(Positions(chips, EChannel::Click, 2), c.beatLines);
        std::vector<int> bars;
        // Clicks of number 1 mark the bar starts from bar 0 up to the bar of the last chip, which
        // is the bar where the change happens.
        for (int b = 0; b <= c.barOfChange; ++b) bars.push_back(b * kBar);
        EXPECT_EQ(Positions(chips, EChannel::Click, 1), bars);
    }
}

TEST(StaffParser, NumbersBarsAndBeats) {
    struct Case {
        double barLength;
        int pos;
        int bar, beat;
        const char* why;
    };
    // The rows sit on both sides of each border. At factor 0.75, tick 4479 is still beat 0 and
    // 4480 is beat 1. At 0.875 the fourth beat overruns the bar by 1920 ticks, so a chip 1919
    // ticks into bar 1 still counts as beat 3 of bar 0.
    const Case cases[] = {
        {1.0, kBar + 3360, 1, 1, "second beat of bar 1"},
        {0.75, 4479, 0, 0, "the first 4,480 ticks are beat 0"},
        {0.75, 4480, 0, 1, "beats of 4,480 ticks"},
        {0.75, kBar - 1, 0, 2, "three beats a bar"},
        {0.875, kBar + 1919, 0, 3, "the fourth beat takes the next bar's chips up to tick 1,919"},
        {0.875, kBar + 1920, 1, 0, "and the next bar starts after it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ChipList chips = Parse({{0, EChannel::BarLength, 1, c.barLength}, {c.pos, EChannel::Snare}});
        for (const auto& chip : chips) {
            // Just the snare placed by the case is checked: inserted chips do not carry the same
            // numbering, and beat lines, for instance, keep bar 0 and beat 0.
            if (chip->Channel != EChannel::Snare) continue;
            EXPECT_EQ(chip->BarNumber, c.bar);
            EXPECT_EQ(chip->BeatNumber, c.beat);
        }
    }
}

TEST(StaffParser, BarLinesRunThreeBarsPastTheLastChipAndNotationToItsBar) {
    const ChipList chips = Parse({{10 * kBar, EChannel::Snare}});
    std::vector<int> barLines;
    std::vector<int> barStarts;
    // The two limits differ: bar lines go on to bar 13, three past the last chip, while clicks and
    // rests stop with bar 10.
    for (int b = 0; b <= 13; ++b) barLines.push_back(b * kBar);
    for (int b = 0; b <= 10; ++b) barStarts.push_back(b * kBar);
    EXPECT_EQ(Positions(chips, EChannel::BarLine), barLines);
    EXPECT_EQ(Positions(chips, EChannel::Click, 1), barStarts);
    for (const auto& c : chips) {
        if (c->Channel == EChannel::BarLine) {
            EXPECT_EQ(c->BarNumber * kBar, c->noteOnPos);
        }
        if (c->Channel == EChannel::Click) {
            // Clicks of both kinds are covered here. Dividing the position by the bar width gives
            // the bar because at the default factor no beat crosses a bar line.
            EXPECT_EQ(c->BarNumber, c->noteOnPos / kBar);
        }
    }
    const std::vector<int> rests = Positions(chips, EChannel::RestSoprano);
    // Ten empty bars of four rests make 40. In bar 10 the snare takes the first beat, which leaves
    // three more.
    EXPECT_EQ(rests.size(), 43u) << "four quarter rests in each empty bar, three in the last";
    EXPECT_EQ(rests.back(), 10 * kBar + 10080);
}

TEST(StaffParser, DynamicsMarksSetSoftOrHeavyAtTheirPosition) {
    struct Case {
        int mark;
        bool withMap;
        const char* values;  // BPM, mark, SD, HH, CY, FT at the mark's position, then SD one eighth later
        const char* why;
    };
    // In each string the first value belongs to the BPM chip, which precedes the mark in the list
    // and so stays 0. The second is the mark itself, which takes its own value, and the last is
    // the snare at 1680, which shows that a mark does not reach later positions.
    const Case cases[] = {
        {1, true, "0 1 1 1 1 1 0", "soft: every chip after the mark at its position"},
        {2, true, "0 2 2 2 2 2 0", "heavy: every chip after the mark at its position"},
        {5, true, "0 1 0 1 0 0 0", "soft hi-hat"},
        {6, true, "0 2 0 2 0 0 0", "heavy hi-hat"},
        {7, true, "0 1 1 0 0 0 0", "soft snare"},
        {8, true, "0 2 2 0 0 0 0", "heavy snare"},
        {9, true, "0 1 0 0 0 1 0", "soft floor tom"},
        {10, true, "0 2 0 0 0 2 0", "heavy floor tom"},
        {11, true, "0 1 0 0 1 0 0", "soft cymbal"},
        {12, true, "0 2 0 0 2 0 0", "heavy cymbal"},
        {3, true, "0 0 0 0 0 0 0", "a diminuendo is left to the staff view"},
        {13, true, "0 0 0 0 0 0 0", "an unknown mark does nothing"},
        {1, false, "0 0 0 0 0 0 0", "without a position map there are no dynamics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ChipList chips = Parse({{0, EChannel::BPM, 120},
                                      {0, EChannel::SoftHeavySound, c.mark},
                                      {0, EChannel::Snare},
                                      {0, EChannel::HiHatClose},
                                      {0, EChannel::Cymbal},
                                      {0, EChannel::FloorTom},
                                      {1680, EChannel::Snare}},
                                     c.withMap);
        std::string values;
        for (const auto& chip : chips) {
            // The pass puts a bar line and a click at tick 0 as well, and a general mark can set
            // their value too. They are skipped so that the string holds the seven input chips and
            // no others.
            const bool input = chip->Channel == EChannel::BPM || chip->Channel == EChannel::SoftHeavySound ||
                               chip->IsDrumsVisableChip();
            if (!input) continue;
            if (!values.empty()) values += ' ';
            values += std::to_string(chip->SoftOrHeavy);
        }
        EXPECT_EQ(values, c.values);
    }
}

TEST(StaffParser, NoteValueTables) {
    // The second argument is the base beat, with 8 as the normal case where 3360 ticks are a
    // quarter. A length that matches no standard value, zero included, gives the grace value as
    // its fallback.
    EXPECT_EQ(StaffParser::TickToDuration(420, 8), EDuration::ThirtySecond);
    EXPECT_EQ(StaffParser::TickToDuration(13440, 8), EDuration::Whole);
    EXPECT_EQ(StaffParser::TickToDuration(3360, 4), EDuration::Eighth) << "base beat 4 halves";
    EXPECT_EQ(StaffParser::TickToDuration(3361, 8), EDuration::GraceNote) << "only exact lengths";
    EXPECT_EQ(StaffParser::TickToDuration(0, 8), EDuration::GraceNote);

    struct LinkCase {
        int tick;
        EDuration value;
    };
    // Under a bracket the ranges start at the shown lower limits, and a length between two
    // standard ones takes the longer. The notes of an eighth triplet are 1120 ticks apart, which
    // lies between 840 and 1680 and so gives an eighth. A length of 13440 is already outside the
    // table.
    const LinkCase links[] = {
        {0, EDuration::Unknown},       {1, EDuration::Sixteenth}, {839, EDuration::Sixteenth},
        {840, EDuration::Eighth},      {1679, EDuration::Eighth}, {1680, EDuration::Quarter},
        {6719, EDuration::Half},       {6720, EDuration::Whole},  {13439, EDuration::Whole},
        {13440, EDuration::GraceNote},
    };
    for (const auto& c : links) EXPECT_EQ(StaffParser::TickToDurationLink(c.tick, 8), c.value) << c.tick;

    // This one rounds down to a plain length: 3359 gives 1680, less than 420 gives 0, and anything
    // from 3360 up stays at a quarter, as 9000 shows.
    EXPECT_EQ(StaffParser::GetBaseLen(419), 0);
    EXPECT_EQ(StaffParser::GetBaseLen(420), 420);
    EXPECT_EQ(StaffParser::GetBaseLen(3359), 1680);
    EXPECT_EQ(StaffParser::GetBaseLen(9000), 3360);
    // Here the result must divide the space without remainder. 5040 is not a multiple of 3360 but
    // is three times 1680; 1260 is three times 420. An empty space counts as divisible by the
    // largest length and gives 3360, while 100 fits none and gives 0.
    EXPECT_EQ(StaffParser::GetChipLenFromLeftSpace(0), 3360);
    EXPECT_EQ(StaffParser::GetChipLenFromLeftSpace(5040), 1680);
    EXPECT_EQ(StaffParser::GetChipLenFromLeftSpace(1260), 420);
    EXPECT_EQ(StaffParser::GetChipLenFromLeftSpace(100), 0);
}

TEST(StaffParser, AbsurdBarLengthsAndBaseBeatsEndTheWalks) {
    struct Case {
        double barLength;
        int beatLinesInBar0;
        int bar1SnareBar;
        const char* why;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The three beat lines of the first rows are those of the normal factor 1. At the cap of 8 a
    // beat is 420 ticks, so 32 beats fill the bar with 31 lines between them. At 1/4096 a beat is
    // 13,762,560 ticks, or 1024 bars, so the snare in bar 1 still belongs to bar 0.
    const Case cases[] = {
        {0.0, 3, 1, "0 would make the beat endless: the factor in force stays"},
        {-1.0, 3, 1, "a negative factor is ignored too"},
        {std::nan(""), 3, 1, "so is NaN"},
        {inf, 3, 1, "and infinity"},
        {1e300, 31, 1, "a huge factor is capped at 8: 32 beats of 420 ticks fill the bar exactly"},
        {1e-30, 0, 0, "a tiny one at 1/4096: one beat that runs over the following bars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The second snare at the start of bar 1 shows whether the first bar's beats ended in
        // time, since its bar number tells which beat took it.
        const ChipList chips =
            Parse({{0, EChannel::BarLength, 1, c.barLength}, {0, EChannel::Snare}, {kBar, EChannel::Snare}});
        int lines = 0;
        for (const auto& chip : chips) {
            // Bar 1 has notation and beat lines of its own, so the count is limited to positions
            // before it.
            if (chip->Channel == EChannel::BeatLine && chip->noteOnPos < kBar) ++lines;
            if (chip->Channel == EChannel::Snare && chip->noteOnPos == kBar) {
                EXPECT_EQ(chip->BarNumber, c.bar1SnareBar);
            }
        }
        EXPECT_EQ(lines, c.beatLinesInBar0);
    }

    // Zero, a negative number and both ends of the int range stand for base beats with which no
    // length has a standard value.
    for (const int baseBeat : {0, -8, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(baseBeat);
        const ChipList chips = Parse({{0, EChannel::BaseBeat, baseBeat}, {0, EChannel::Snare}});
        // The stem mark shows that the snare was still treated as a note; the "g" is just the
        // fallback value. A window of 1 keeps the rests of the other beats out of the string.
        EXPECT_EQ(Notes(chips, 1), "SD@0:g^") << "no standard value, but no overflow either";
    }
}

TEST(StaffParser, ChartBeforeBarZeroGetsBarLinesOnly) {
    const ChipList before = Parse({{-20000, EChannel::Snare}});
    // Bar lines start at bar 0 even when the chart lies before it. The last one fits an integer
    // division that truncates toward zero: -20000 / 13440 is -1, and three bars on is bar 2.
    EXPECT_EQ(Positions(before, EChannel::BarLine), (std::vector<int>{0, kBar, 2 * kBar}));
    EXPECT_TRUE(Positions(before, EChannel::Click).empty()) << "no bar of notation before bar 0";
}

// Checked by hand, line by line, against the rules of the pass. When the pass changes on purpose,
// check the changed lines by hand again; never paste a fresh dump unchecked.
TEST(StaffParser, GoldenChart) {
    // Brackets are the hardest rows to check. The triplet from 3360 to 5600 has steps of 1120
    // ticks: chips with a link flag take the bracket value, 4, while the snare at 4480 without one
    // is rounded down to 840 and gets 2. At 23520 the soft mark also sets the beat line and click
    // after it, but not the stem mark before it.
    const char* const golden = R"(   pos channel    num dur dot stem link soft bar beat
     0 BarLine    1295   0   0    0    0    0   0    0
     0 Click         1   0   0    0    0    0   0    0
     0 HH            1   4   0    1    0    0   0    0
     0 BD            1   4   1    2    0    0   0    0
  1680 HH            1   4   0    1    0    0   0    0
  1680 SD            1   4   0    1    0    0   0    0
  2520 BD            1   2   0    2    0    0   0    0
  3360 LinkS         1   4   0    0    1    0   0    1
  3360 BeatLine   1295   0   0    0    0    0   0    0
  3360 Click         2   0   0    0    0    0   0    0
  3360 RS            1   4   0    0    1    0   0    0
  4480 SD            1   2   0    1    0    0   0    1
  5600 LinkS         2   4   0    0    2    0   0    1
  5600 SD            1   4   0    1    2    0   0    1
  6720 BeatLine   1295   0   0    0    0    0   0    0
  6720 Click         2   0   0    0    0    0   0    0
  6720 HH            1   2   0    1    0    0   0    2
  6720 RB            1   2   0    0    0    0   0    0
  7560 HH            1   2   0    1    0    0   0    2
  7560 BD            1   2   0    2    0    0   0    2
  8400 HH            1   2   0    1    0    0   0    2
  8400 BD            1   4   0    2    0    0   0    2
  9240 HH            1   2   0    1    0    0   0    2
 10080 SoftHeavy     8   0   0    0    0    2   0    3
 10080 BeatLine   1295   0   0    0    0    0   0    0
 10080 Click         2   0   0    0    0    0   0    0
 10080 SD            1   8   0    1    0    2   0    3
 10080 CY            1   8   0    1    0    0   0    3
 10080 BD            1   8   0    2    0    0   0    3
 10180 SD            1  -1   0    0    0    0   0    3
 13440 BarLine    1295   0   0    0    0    0   1    0
 13440 Click         1   0   0    0    0    0   1    0
 13440 HH            1   4   0    1    0    0   1    0
 13440 BD            1   8   0    2    0    0   1    0
 15120 LinkS         1   8   0    0    1    0   1    0
 15120 SD            1   8   0    1    1    0   1    0
 16800 BeatLine   1295   0   0    0    0    0   0    0
 16800 Click         2   0   0    0    0    0   1    0
 17360 SD            1   4   0    1    0    0   1    1
 19040 RS            1   1   0    0    0    0   1    0
 19600 LinkS         2   8   0    0    2    0   1    1
 19600 SD            1   8   0    1    2    0   1    1
 20160 LinkB         1   4   0    0    1    0   1    2
 20160 BeatLine   1295   0   0    0    0    0   0    0
 20160 Click         2   0   0    0    0    0   1    0
 20160 HH            1   4   0    1    0    0   1    2
 20160 BD            1   4   0    2    1    0   1    2
 21280 BD            1   2   0    2    0    0   1    2
 21840 HH            1   4   0    1    0    0   1    2
 22400 LinkB         2   4   0    0    2    0   1    2
 22400 BD            1   4   0    2    2    0   1    2
 23520 StemDir       1   0   0    0    0    0   1    3
 23520 SoftHeavy     1   0   0    0    0    1   1    3
 23520 BeatLine   1295   0   0    0    0    1   0    0
 23520 Click         2   0   0    0    0    1   1    0
 23520 CY            1   8   0    1    0    1   1    3
 23520 BD            1   8   0    1    0    1   1    3
 26880 BarLine    1295   0   0    0    0    0   2    0
 40320 BarLine    1295   0   0    0    0    0   3    0
 53760 BarLine    1295   0   0    0    0    0   4    0
)";
    // One parser serves both runs on purpose: anything it kept from the first, such as an open
    // bracket, a stem or a bar factor, would change the second dump.
    StaffParser parser;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first pass" : "second pass with the same parser");
        // The chips and the map must be new in each run, because the pass inserts chips into the
        // list it is given and a second pass over the same list would start from different input.
        ChipList chips = Make(kGoldenChart);
        ChipPositionMap map;
        parser.Parser(chips, &map);
        EXPECT_EQ(Dump(chips), golden);
    }
}
