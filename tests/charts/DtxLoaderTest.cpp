// The DTX chart reader, driven from inline chart texts: chip placement, numbers, header and definition
// lines, forward references, the failing tempo line, whole charts with times, and files in other
// encodings read from disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charts/DTXLoader.h"
#include "support/TestApp.h"

using Kessaro::CChip;
using Kessaro::DTXLoader;
using Kessaro::EChannel;

namespace {

// Ticks in a bar of normal length. A quarter is 3360 ticks, and a line of 192 pairs puts its chips
// 70 ticks apart, with no rounding.
constexpr int kBar = 13440;

// The check is EXPECT because gtest's ASSERT macros return without a value and so need a void
// function. A failed load is recorded with its error text, and the caller still gets a loader,
// never null.
std::unique_ptr<DTXLoader> LoadDtx(const std::string& text, double playSpeed = 1.0, int bgmAdjust = 0) {
    auto dtx = std::make_unique<DTXLoader>();
    EXPECT_TRUE(dtx->LoadAll(text, playSpeed, bgmAdjust)) << dtx->ErrorText();
    return dtx;
}

// The pointers refer to chips owned by the loader's listChip and keep its order. The loader must
// outlive them, so callers hold it in a variable before they index the result.
std::vector<const CChip*> ChipsOf(const DTXLoader& dtx, EChannel channel) {
    std::vector<const CChip*> chips;
    for (const auto& chip : dtx.listChip) {
        if (chip->Channel == channel) chips.push_back(chip.get());
    }
    return chips;
}

// The default fits the chart lines used here: channel 13 in a line is hexadecimal, which makes 19,
// the bass drum.
std::vector<int> Ticks(const DTXLoader& dtx, EChannel channel = EChannel::BassDrum) {
    std::vector<int> ticks;
    for (const CChip* chip : ChipsOf(dtx, channel)) ticks.push_back(chip->noteOnPos);
    return ticks;
}

// Times are in milliseconds and depend on tempo, bar lengths and play speed, while the ticks above
// depend on the bar and the place in it.
std::vector<int> Times(const DTXLoader& dtx, EChannel channel = EChannel::BassDrum) {
    std::vector<int> times;
    for (const CChip* chip : ChipsOf(dtx, channel)) times.push_back(chip->noteOnTime_ms);
    return times;
}

// UTF-16 little endian with its byte-order mark.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        // The low byte goes first: U+65E5 becomes E5 65 and '#' becomes 23 00. Appending single
        // characters keeps the zero bytes, which appending a C string would cut off.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Searches by the zz number from the chart text because listWAV is keyed by internal number, which
// follows the order of definition. The result is null when no sound has that number, and otherwise
// points into the loader.
const Kessaro::CWAVBase* SoundOf(const DTXLoader& dtx, int zz) {
    for (const auto& [key, wav] : dtx.listWAV) {
        if (wav.nNumber == zz) return &wav;
    }
    return nullptr;
}

}  // namespace

TEST(DtxLoader, PlacesPairsEvenlyInTheBar) {
    struct Case {
        const char* line;
        std::vector<int> ticks;
        const char* why;
    };
    // Pair k of n lands at bar * 13440 + 13440 * k / n, rounded down. In 01000100 pairs 0 and 2 of
    // four are set, giving ticks 0 and 6720; a zero pair still takes up its slot. The first bar
    // character counts hundreds in base 36, so A03 is 10 * 100 + 3.
    const Case cases[] = {
        {"#00013: 01000100", {0, 6720}, "zero pairs place nothing"},
        {"#00013: 01_01_01_01", {0, 3360, 6720, 10080}, "underscores are dropped"},
        {"#00013: 010101", {0, 4480, 8960}, "three pairs"},
        {"#00013: 010101010101010101",
         {0, 1493, 2986, 4480, 5973, 7466, 8960, 10453, 11946},
         "nine pairs truncate 13440*k/9"},
        {"#00013: 01010", {0, 6720}, "an odd last character is dropped"},
        {"#00013: 0", {}, "fewer than two characters place nothing"},
        {"#00013: 01 01", {}, "a space inside the data drops the line"},
        {"#00013: 01!!", {}, "a character outside base 36 drops the line"},
        {"#00013 01", {0}, "a space instead of a colon"},
        {"#00113: 01 ; a comment", {kBar}, "the comment is not data"},
        {"#A0313: 01", {1003 * kBar}, "A03 is bar 1,003"},
        {"#Z9913: 01", {3599 * kBar}, "the last bar"},
        {"#0A013: 01", {}, "the bar's second and third characters must be digits"},
        {"#0013: 01", {}, "a command of four characters is no chip line"},
        {"#00113X: 01", {}, "nor one of six"},
        {"#001G3: 01", {}, "the channel must be hexadecimal"},
        {"  #00113: 01", {kBar}, "spaces before the hash"},
        {"x#00113: 01", {}, "a line that does not start with a hash is not read"},
        {"#00113:\t01", {kBar}, "a tab is a space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The tested line comes last and, in these rows, has no line end, so this also covers
        // reading a final line that stops at the end of the text.
        const auto dtx = LoadDtx(std::string("#WAV01: a.wav\n") + c.line);
        EXPECT_EQ(Ticks(*dtx), c.ticks);
    }
}

TEST(DtxLoader, ChipsCarryNumbersAndResolveDefinitionsInEitherOrder) {
    const auto dtx = LoadDtx(
        "#00113: 0A\n"     // before its sound
        "#WAV0A: x.wav\n"  // forward reference resolved here
        "#00213: 0a\n"     // lower case names the same sound
        "#00313: 0B\n"     // never defined
        "#00154: 0Z\n"     // a movie chip names the movie itself
        "#WAV0A: y.wav\n"  // a second definition of 0A
        "#00413: 0A\n");
    const auto drums = ChipsOf(*dtx, EChannel::BassDrum);
    // A fatal check, since the lines below index up to 3 and would read past the end of a shorter
    // list.
    ASSERT_EQ(drums.size(), 4u);
    EXPECT_EQ(drums[0]->Number, 10);
    // Number is the zz value in base 36, so 0A is 10. NumberInternal says which definition it
    // resolved to, here the first one, even though that line comes after the chip.
    EXPECT_EQ(drums[0]->NumberInternal, 1);
    EXPECT_EQ(drums[0]->BarNumber, 1);
    EXPECT_EQ(drums[1]->NumberInternal, 1);
    // A sound that is never defined leaves the negated zz number, 0B becoming -11. The chip stays
    // in the list, so code that looks up a sound must expect a negative key.
    EXPECT_EQ(drums[2]->NumberInternal, -11);
    // The second definition of 0A gets its own internal number and does not replace the first:
    // chips already resolved keep 1, and chips read after it get 2.
    EXPECT_EQ(drums[3]->NumberInternal, 2);
    EXPECT_EQ(drums[3]->BarNumber, 4);

    const auto movies = ChipsOf(*dtx, EChannel::Movie);
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(movies[0]->Number, 35);
    EXPECT_EQ(movies[0]->NumberInternal, 35);

    EXPECT_EQ(dtx->listWAV.size(), 2u);
    EXPECT_EQ(dtx->listWAV.at(1).strFileName, "x.wav");
    EXPECT_EQ(dtx->listWAV.at(2).strFileName, "y.wav");
    // The four drum chips count, the one with the undefined sound included; the movie chip does
    // not.
    EXPECT_EQ(dtx->VisibleChipNum, 4);
}

TEST(DtxLoader, ReadsNumbers) {
    struct Case {
        std::function<int(std::string_view)> read;
        const char* text;
        int value;
    };
    // All three readers answer -1 for text that is too short or has a character outside their
    // base, so callers must test for it before using the number. In base 36 zz is 35 * 36 + 35 =
    // 1295; as a bar number z99 is 35 * 100 + 99 = 3599.
    const Case cases[] = {
        {DTXLoader::TwoChar36ToInt, "zz", 1295},       {DTXLoader::TwoChar36ToInt, "ZZ", 1295},
        {DTXLoader::TwoChar36ToInt, "0a", 10},         {DTXLoader::TwoChar36ToInt, "0", -1},
        {DTXLoader::TwoChar36ToInt, "0!", -1},         {DTXLoader::TwoChar16ToInt, "ff", 255},
        {DTXLoader::TwoChar16ToInt, "7G", -1},         {DTXLoader::TwoChar16ToInt, "F", -1},
        {DTXLoader::BarNumber3CharToInt, "A03", 1003}, {DTXLoader::BarNumber3CharToInt, "z99", 3599},
        {DTXLoader::BarNumber3CharToInt, "0A0", -1},   {DTXLoader::BarNumber3CharToInt, "00", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.read(c.text), c.value);
    }
}

TEST(DtxLoader, TryParseIsLenient) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // With both separators present the later one is the decimal point and the earlier one is
    // dropped, so 1,234.5 and 1.234,5 read alike. Reading stops at the first letter, which makes
    // 1e5 just 1. A minus sign is not accepted, so the function cannot return a negative value.
    const Case cases[] = {
        {"1,234.5", true, 1234.5}, {"1.234,5", true, 1234.5},
        {"12 0", true, 120.0},     {"1'000", true, 1000.0},
        {"150abc", true, 150.0},   {"1e5", true, 1.0},
        {".5", true, 0.5},         {"7.", true, 7.0},
        {"-5", false, 0},          {"", false, 0},
        {".", false, 0},           {"abc", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -1, so a call that reports success without writing a value is caught.
        double value = -1;
        EXPECT_EQ(DTXLoader::TryParse(c.text, value), c.ok);
        // A failed parse is checked only for its result; what it leaves in value is not fixed
        // here.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

TEST(DtxLoader, HeaderLines) {
    using Read = std::function<std::string(const DTXLoader&)>;
    // The readers turn each field into text, so that one table can hold strings, integers and
    // doubles. std::to_string writes a double with six decimals, hence 150.000000.
    const Read title = [](const DTXLoader& d) { return d.Title; };
    const Read level = [](const DTXLoader& d) { return std::to_string(d.Level); };
    const Read bpm = [](const DTXLoader& d) { return std::to_string(d.BPM); };
    const Read basebpm = [](const DTXLoader& d) { return std::to_string(d.BASEBPM); };
    struct Case {
        const char* text;
        Read read;
        std::string expected;
        const char* why;
    };
    // Unusable values leave the field as it was: the tempo stays at its default of 120, and the
    // level at 0. A level that does parse is clamped instead, 250 to 100 and -3 to 0.
    const Case cases[] = {
        {"#TITLE: abc", title, "abc", "colon and space"},
        {"#TITLE abc", title, "abc", "space"},
        {"#title:abc", title, "abc", "keywords ignore case"},
        {"#TITLEabc def", title, "abc", "text glued to the keyword wins"},
        {"#TITLE a b ;c", title, "a b", "the comment is cut off and the rest trimmed"},
        {"#TITLE abc\r\n", title, "abc", "CRLF line ends"},
        {"#TITLE \xE3\x80\x80\xE6\x9B\xB2\xE3\x80\x80", title, "\xE6\x9B\xB2",
         "ideographic spaces are trimmed"},
        {"#DLEVEL 250", level, "100", "level is clamped"},
        {"#PLAYLEVEL: -3", level, "0", "either level keyword"},
        {"#DLEVEL 5x", level, "0", "a level that is no integer changes nothing"},
        {"#DLEVEL73", level, "73", "level glued to the keyword"},
        {"#BPM 150", bpm, "150.000000", "header tempo"},
        {"#BPM: 1,234.5", bpm, "1234.500000", "header tempo read leniently"},
        {"#BPM150", bpm, "120.000000", "read as tempo 15 without a value: dropped"},
        {"#BPM -5", bpm, "120.000000", "a tempo that does not parse"},
        {"#BPM 0", bpm, "120.000000", "a tempo of 0"},
        {"#BASEBPM 20", basebpm, "20.000000", "base tempo"},
        {"#BASEBPM 0", basebpm, "0.000000", "a base tempo must be above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The loader is a temporary that lives to the end of this statement. The readers return
        // strings by value, so nothing refers to it afterwards.
        EXPECT_EQ(c.read(*LoadDtx(c.text)), c.expected);
    }

    // Every keyword gets a different value, so a line stored in the wrong field shows up.
    const auto dtx = LoadDtx(
        "#ARTIST: someone\n#COMMENT: hi\n#GENRE: rock\n#PREVIEW: pre.ogg\n#PREIMAGE: pre.png\n"
        "#PREMOVIE: pre.mp4\n#SOUND_FULLCOMBO: fc.ogg\n#SOUND_STAGEFAILED: sf.ogg\n");
    EXPECT_EQ(dtx->Artist, "someone");
    EXPECT_EQ(dtx->Comment, "hi");
    EXPECT_EQ(dtx->Genre, "rock");
    EXPECT_EQ(dtx->Preview, "pre.ogg");
    EXPECT_EQ(dtx->PreImage, "pre.png");
    EXPECT_EQ(dtx->PreMovie, "pre.mp4");
    EXPECT_EQ(dtx->SOUND_FULLCOMBO, "fc.ogg");
    EXPECT_EQ(dtx->SOUND_STAGEFAILED, "sf.ogg");
}

TEST(DtxLoader, VolumeAndPanApplyBeforeOrAfterTheSound) {
    struct Case {
        const char* text;
        int zz;
        int volume, pan;
        const char* why;
    };
    // A volume or pan line before its sound is kept until the sound is defined, and one after it
    // is applied to the sound already there. The late volume is taken once: after 50, the line
    // with 20 no longer changes that sound. In #PANEL the letters after PAN are the zz number, EL
    // being 14 * 36 + 21 = 525.
    const Case cases[] = {
        {"#WAV01: a.wav", 1, 100, 0, "defaults"},
        {"#WAVVOL01 50\n#WAV01: a.wav", 1, 50, 0, "volume before the sound"},
        {"#WAV01: a.wav\n#VOLUME01: 50", 1, 50, 0, "volume after the sound"},
        {"#WAV01: a.wav\n#WAVVOL01 150", 1, 100, 0, "volume clamped"},
        {"#WAV01: a.wav\n#WAVVOL01 loud", 1, 100, 0, "a volume that is no integer is ignored"},
        {"#WAV01: a.wav\n#WAVVOL01 50\n#WAVVOL01 20", 1, 50, 0,
         "a later volume line only affects later sounds"},
        {"#WAVPAN01 -300\n#WAV01: a.wav", 1, 100, -100, "pan before the sound, clamped"},
        {"#WAV01: a.wav\n#PAN01: 30", 1, 100, 30, "pan after the sound"},
        {"#PANEL 30\n#WAVEL: b.wav", 14 * 36 + 21, 100, 30, "#PANEL is a pan line for zz EL"},
        {"#PANEL left\n#WAVEL: b.wav", 14 * 36 + 21, 100, 0, "whose text parameter changes nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The loader needs a name here because the sound pointer below refers into it.
        const auto dtx = LoadDtx(c.text);
        const auto* wav = SoundOf(*dtx, c.zz);
        // Fatal for this row, since the next lines dereference the pointer.
        ASSERT_NE(wav, nullptr);
        EXPECT_EQ(wav->nVolume, c.volume);
        EXPECT_EQ(wav->nPosition, c.pan);
    }
}

TEST(DtxLoader, DefinitionsKeepTheirTexts) {
    const auto dtx = LoadDtx(
        "#WAV01: Sounds\\Snare 1.wav ;snare\n"
        "#BMP: back.png\n"
        "#BMP0z: other.png\n"
        "#AVI01: intro.mp4\n"
        "#VIDEO02: outro.mp4\n"
        "#AVI: nothing.mp4\n");
    // Sounds are looked up by internal number, here 1 for the first definition. The text after the
    // semicolon is kept as the comment, and the backslash in the file name is left unchanged.
    const auto& wav = dtx->listWAV.at(1);
    EXPECT_EQ(wav.strFileName, "Sounds\\Snare 1.wav");
    EXPECT_EQ(wav.strComment, "snare");
    EXPECT_EQ(wav.nNumber, 1);
    EXPECT_EQ(wav.nNumber_Internal, 1);

    // Pictures and movies are keyed by zz itself, not by an internal number: 0z is 35. A #BMP line
    // without a number defines picture 0, but an #AVI line without one defines nothing, which
    // leaves two movies out of three lines.
    ASSERT_EQ(dtx->listBMP.size(), 2u);
    EXPECT_EQ(dtx->listBMP.at(0).strFileName, "back.png");
    EXPECT_TRUE(dtx->listBMP.at(0).bPenetrateBlack);
    EXPECT_EQ(dtx->listBMP.at(35).strFileName, "other.png");
    ASSERT_EQ(dtx->listAVI.size(), 2u);
    EXPECT_EQ(dtx->listAVI.at(1).strFileName, "intro.mp4");
    EXPECT_EQ(dtx->listAVI.at(2).strFileName, "outro.mp4");
    EXPECT_EQ(dtx->listAVI.at(2).dbPlaySpeed, 1.0);

    // Picture 0 is shown from the start.
    const auto pictures = ChipsOf(*dtx, EChannel::BGALayer1);
    // The text has no chip lines, so this chip comes from the loader, which adds it for picture 0;
    // picture 35 gets none.
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->noteOnPos, 0);
    EXPECT_EQ(pictures[0]->Number, 0);
}

TEST(DtxLoader, HeaderTempoChip) {
    struct Case {
        const char* text;
        double bpm;
        int internal;
        const char* why;
    };
    // Internal numbers follow definition order. In the third row #BPM01 takes 1 and the header
    // tempo 2. In the last row no zz 00 exists, so the definition of 120 is made after #BPM01 and
    // also gets 2.
    const Case cases[] = {
        {"", 120.0, 1, "no tempo line: a definition of 120 is made"},
        {"#BPM 150", 150.0, 1, "the header tempo"},
        {"#BPM01 180\n#BPM 150", 150.0, 2, "the first definition of zz 00"},
        {"#BPM01 180", 120.0, 2, "only zz 00 is a header tempo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The added chip line matters for the first row: an entirely empty text gets no tempo
        // definition and no chips at all.
        const auto dtx = LoadDtx(std::string(c.text) + "\n#00113: 01");
        ASSERT_FALSE(dtx->listChip.empty());
        // The tempo chip must be at the front, because notes at tick 0 need a tempo before their
        // times can be worked out.
        const CChip& first = *dtx->listChip.front();
        EXPECT_EQ(first.Channel, EChannel::BPMEx);
        EXPECT_EQ(first.noteOnPos, 0);
        EXPECT_EQ(first.NumberInternal, c.internal);
        EXPECT_EQ(dtx->listBPM.at(c.internal).dbBPM, c.bpm);
        EXPECT_EQ(dtx->listBPM.at(c.internal).nNumber, 0);
    }
}

TEST(DtxLoader, BarLengthAndBaseBeatLines) {
    // These two channels take the whole text as one value, not as pairs: a lone 4 is valid here,
    // while a drum line of one character places nothing. Text that is no number places no chip, so
    // bars 2 and 3 each lose a line.
    const auto dtx = LoadDtx(
        "#00102: 0.75\n"
        "#00202: abc\n"
        "#00209: 4\n"
        "#00309: x\n");
    const auto lengths = ChipsOf(*dtx, EChannel::BarLength);
    ASSERT_EQ(lengths.size(), 1u);
    // The chip sits at the start of its bar, and bar 1 starts at 13440.
    EXPECT_EQ(lengths[0]->noteOnPos, kBar);
    EXPECT_EQ(lengths[0]->RealBarLength, 0.75);
    EXPECT_EQ(lengths[0]->BarNumber, 1);
    const auto beats = ChipsOf(*dtx, EChannel::BaseBeat);
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(beats[0]->noteOnPos, 2 * kBar);
    EXPECT_EQ(beats[0]->Number, 4);
}

TEST(DtxLoader, TempoChannelReadsHexadecimal) {
    // 0x78 = 120 on top of the base tempo 10: bar 2 comes 240,000 / 130 ms after bar 1.
    const auto dtx = LoadDtx("#BASEBPM 10\n#WAV01: a.wav\n#00103: 78\n#00213: 01\n");
    // Bar 0 runs at the default 120 and lasts 240,000 / 120 = 2000 ms. Bar 1 runs at 130 and lasts
    // 1846.15 ms, so the note falls at 3846.
    EXPECT_EQ(Times(*dtx), std::vector<int>{2000 + 1846});
    // The chip keeps the bare value from the line; the base tempo is added when times are
    // calculated.
    EXPECT_EQ(ChipsOf(*dtx, EChannel::BPM).at(0)->Number, 120);

    // A tempo chip at tick 0 overrides the header tempo chip at the same tick.
    const auto first = LoadDtx("#WAV01: a.wav\n#00003: 96\n#00113: 01\n");
    // 0x96 is 150, so bar 0 lasts 240,000 / 150 = 1600 ms. With the default 120 still in force it
    // would be 2000.
    EXPECT_EQ(Times(*first), std::vector<int>{1600});
}

TEST(DtxLoader, NonHexadecimalTempoFailsTheWholeChart) {
    // Calls the loader directly, because the helper records a test failure when a load fails.
    DTXLoader dtx;
    EXPECT_FALSE(dtx.LoadAll("#WAV01: a.wav\n#00013: 01\n#00103: 787G\n#00213: 01\n", 1.0, 0));
    // The good lines before the bad one are discarded too. In 787G the first pair is valid and
    // only 7G is not, yet nothing of the chart may remain.
    EXPECT_TRUE(dtx.listChip.empty());
    EXPECT_TRUE(dtx.listChipOfPosition.empty());
    EXPECT_TRUE(dtx.listWAV.empty());
    // The message has to name both the bad pair and its command, so the author of a chart can find
    // the line.
    EXPECT_NE(dtx.ErrorText().find("7G"), std::string::npos);
    EXPECT_NE(dtx.ErrorText().find("#00103"), std::string::npos);
}

TEST(DtxLoader, WholeChartWithTempoAndBarLengthChanges) {
    const std::string chart =
        "#TITLE Demo\n"
        "#BPM 120\n"
        "#WAV01: kick.wav\n"
        "#WAV02: bgm.ogg\n"
        "#00001: 02\n"
        "#00013: 01010101\n"  // bar 0 at 120: 500 ms a quarter
        "#00108: 01\n"        // tempo 01 from bar 1, defined below
        "#BPM01: 240\n"
        "#00113: 0101\n"  // bar 1 at 240: 1,000 ms a bar
        "#00202: 0.5\n"   // bar 2 and on are half as long
        "#00213: 0101\n"
        "#00313: 01\n";
    const auto dtx = LoadDtx(chart, 1.0, -30);
    // Bar 0 ends at 2000. Bar 1 lasts 240,000 / 240 = 1000 ms, so its two notes are 500 apart. Bar
    // 2 has half the length, 500 ms, which puts its notes at 3000 and 3250 and the start of bar 3
    // at 3500.
    EXPECT_EQ(Times(*dtx), (std::vector<int>{0, 500, 1000, 1500, 2000, 2500, 3000, 3250, 3500}));
    // The music offset moves just the music chip; the drum times above stay where they are.
    EXPECT_EQ(Times(*dtx, EChannel::BGM), std::vector<int>{-30});
    // Four, two, two and one drum chips; the music chip is not counted.
    EXPECT_EQ(dtx->VisibleChipNum, 9);
    // The kind of a sound follows from the chips that use it: sound 1 is played on a drum channel,
    // sound 2 on the music channel.
    EXPECT_TRUE(dtx->listWAV.at(1).bIsDrumsSound);
    EXPECT_FALSE(dtx->listWAV.at(1).bIsBGMSound);
    EXPECT_TRUE(dtx->listWAV.at(2).bIsBGMSound);
    EXPECT_FALSE(dtx->listWAV.at(2).bIsDrumsSound);
    // The index by tick must hold the very same chip objects as listChip, so pointers are
    // compared. A chip moved to another tick without updating the index would break this.
    for (const auto& chip : dtx->listChip) {
        const auto& at = dtx->listChipOfPosition.at(chip->noteOnPos);
        EXPECT_NE(std::find(at.begin(), at.end(), chip.get()), at.end());
    }

    const auto fast = LoadDtx(chart, 2.0, -30);
    EXPECT_EQ(Times(*fast), (std::vector<int>{0, 250, 500, 750, 1000, 1250, 1500, 1625, 1750}));
    // Double speed halves the chart times but not the offset, which stays -30 and does not become
    // -15.
    EXPECT_EQ(Times(*fast, EChannel::BGM), std::vector<int>{-30});
}

TEST(DtxLoader, ChartsLongerThan511BarsTimeCorrectly) {
    const auto dtx = LoadDtx("#WAV01: a.wav\n#00013: 01\n#60013: 01\n#Z9913: 01\n");
    // Bars without any line still take their full 2000 ms at tempo 120, so bar 3599 starts at
    // 7,198,000 ms.
    EXPECT_EQ(Times(*dtx), (std::vector<int>{0, 600 * 2000, 3599 * 2000}));
}

TEST(DtxLoader, EmptyTextLeavesEverythingEmpty) {
    DTXLoader dtx;
    // Empty text given directly is a successful load without even a tempo definition. An empty
    // file on disk is treated differently and fails to load.
    EXPECT_TRUE(dtx.LoadAll("", 1.0, 0));
    EXPECT_TRUE(dtx.listChip.empty());
    EXPECT_TRUE(dtx.listBPM.empty());
    EXPECT_EQ(dtx.BPM, 120.0);
}

TEST(DtxLoader, ReadsFilesInOtherEncodings) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Both files hold the same two-character title, once in Shift_JIS and once in UTF-16, and both
    // must come out as the same UTF-8 bytes.
    const Case cases[] = {
        {"sjis.dtx", "#TITLE \x93\xFA\x96\x7B\r\n#00113: 01\r\n"},
        {"utf16.dtx", Utf16Le(u"#TITLE \u65E5\u672C\r\n#00113: 01\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir / c.name, c.bytes);
        DTXLoader dtx;
        ASSERT_TRUE(dtx.Load((dir / c.name).string(), 0)) << dtx.ErrorText();
        EXPECT_EQ(dtx.Title, "\xE6\x97\xA5\xE6\x9C\xAC");
        EXPECT_EQ(dtx.strFileName, c.name);
        EXPECT_EQ(dtx.strFullPath, (dir / c.name).string());
        // The chip shows that the lines after the title were decoded and split correctly as well.
        EXPECT_EQ(Ticks(dtx), std::vector<int>{kBar});
    }
}

TEST(DtxLoader, FilesThatCannotBeRead) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "empty.dtx", "");
    DTXLoader empty;
    // An empty file is an error with a message, although empty text passed to LoadAll is not.
    EXPECT_FALSE(empty.Load((dir / "empty.dtx").string(), 0));
    EXPECT_FALSE(empty.ErrorText().empty());
    EXPECT_TRUE(empty.listChip.empty());

    // A file that cannot be opened is no empty chart to play: the load fails and says so.
    DTXLoader missing;
    EXPECT_FALSE(missing.Load((dir / "missing.dtx").string(), 0));
    EXPECT_EQ(missing.ErrorKey(), "ChartUnreadable");
    EXPECT_NE(missing.ErrorText().find((dir / "missing.dtx").string()), std::string::npos);
    EXPECT_TRUE(missing.listChip.empty());
    // The file name is set even when loading fails, so a caller can still say which chart it was.
    EXPECT_EQ(missing.strFileName, "missing.dtx");
}

// A chart of `chips` bass-drum chips, 192 to a line.
std::string ChartOfChips(size_t chips) {
    std::string text = "#WAV01: kick.wav\n";
    // Each pass writes one bar line and takes its chips off the count, so the last line may be
    // shorter and a count of 0 yields just the sound line.
    for (size_t bar = 0; chips > 0; ++bar) {
        const size_t n = std::min<size_t>(chips, 192);
        char head[16];
        // The remainder keeps the bar at three digits, so the head is eight characters plus the
        // terminator and fits the buffer. Past bar 999 the numbers start again at 0; the chips
        // then share ticks but still count separately.
        std::snprintf(head, sizeof head, "#%03zu13: ", bar % 1000);
        text += head;
        for (size_t k = 0; k < n; ++k) text += "01";
        text += '\n';
        chips -= n;
    }
    return text;
}

TEST(DtxLoader, ChartsOverTheCapsAreRefusedWithTheirReasonAndName) {
    testsupport::TempDir dir;
    const std::string chart = "#00113: 01\n";
    const size_t cap = DTXLoader::kMaxChartBytes;
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        const char* key;
    };
    // The filler forms a line of its own that does not start with a hash, so it adds bytes without
    // adding chips. The first file is exactly at the byte cap and loads; one byte more is refused.
    const Case cases[] = {
        {"at-cap.dtx", chart + std::string(cap - chart.size(), 'x'), true, ""},
        {"over-cap.dtx", chart + std::string(cap - chart.size() + 1, 'x'), false, "ChartTooLarge"},
        {"many-chips.dtx", ChartOfChips(DTXLoader::kMaxChips + 1), false, "ChartTooManyChips"},
        {"many-bar-lengths.dtx",
         [] {
             std::string t;
             // The loop runs to kMaxChips inclusive, one line over the cap. Every line sets the
             // length of bar 1, and repeats count as chips of their own.
             for (size_t i = 0; i <= DTXLoader::kMaxChips; ++i) t += "#00102: 0.5\n";
             return t;
         }(),
         false, "ChartTooManyChips"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        testsupport::WriteFile(path, c.bytes);
        DTXLoader dtx;
        EXPECT_EQ(dtx.Load(path.string(), 0), c.loads);
        // The key is empty after a successful load, so this one line checks both outcomes.
        EXPECT_EQ(dtx.ErrorKey(), c.key);
        if (c.loads) {
            EXPECT_EQ(Ticks(dtx), std::vector<int>{kBar});
            // What follows applies to refused charts, which must name their path and leave the
            // lists empty.
            continue;
        }
        EXPECT_NE(dtx.ErrorText().find(path.string()), std::string::npos) << dtx.ErrorText();
        EXPECT_TRUE(dtx.listChip.empty());
        EXPECT_TRUE(dtx.listWAV.empty());
    }
}

TEST(DtxLoader, ATextCutOffAtItsEndIsReadWithAReplacementCharacter) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string title;
    };
    // A cut sequence becomes one U+FFFD, however many bytes are left of it: E6 97, two bytes of
    // three, gives one EF BF BD, not two. In the last row the byte-order mark must be removed as
    // well, or the first line would not start with its hash and the chip would be lost.
    const Case cases[] = {
        {"cut-utf8.dtx", "#00113: 01\n#TITLE ab\xE6\x97", "ab\xEF\xBF\xBD"},
        {"cut-two-byte.dtx", "#00113: 01\n#TITLE x\xC3", "x\xEF\xBF\xBD"},
        {"cut-with-mark.dtx", "\xEF\xBB\xBF#00113: 01\n#TITLE \xE6\x97\xA5\xE6", "\xE6\x97\xA5\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir / c.name, c.bytes);
        DTXLoader dtx;
        ASSERT_TRUE(dtx.Load((dir / c.name).string(), 0)) << dtx.ErrorText();
        EXPECT_EQ(dtx.Title, c.title);
        // The chip line comes before the cut, so damage at the end must not cost anything read
        // earlier.
        EXPECT_EQ(Ticks(dtx), std::vector<int>{kBar});
    }
}
