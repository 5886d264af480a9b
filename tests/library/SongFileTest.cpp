// The song file: DTX charts taken over from the reader, the MIDI conversion (positions, drum map,
// tempos, piano notes and hands, the entry's music and pictures), load failures that leave nothing
// behind, and the cymbal folding and click offsets applied after loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "charts/CChip.h"
#include "charts/DTXLoader.h"
#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "library/Folder.h"
#include "library/SongFile.h"
#include "support/MidiWriter.h"
#include "support/TestApp.h"

using Kessaro::CChip;
using Kessaro::EChannel;
using testsupport::MidiWriter;

namespace {

// Ticks in a 4/4 bar: four quarter notes of 3,360.
constexpr int kBar = 13440;
// MIDI charts start one bar late, which takes 2,000 ms at 120 beats per minute. The expected MIDI
// times below build on that.
constexpr int kLeadIn = 13440;

// The part of a chip that most chart comparisons need. Times, note-off positions and the hand are
// left out and checked separately where they matter.
struct Chip {
    EChannel channel;
    int pos;
    int number;
    bool operator==(const Chip&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Chip& c) {
    // The number base sticks to a stream, so it is set back to decimal before the position is
    // written.
    return os << "{ch 0x" << std::hex << Kessaro::ToInt(c.channel) << std::dec << ", pos " << c.pos
              << ", num " << c.number << "}";
}

// Leaves out the chips that a conversion or the notation pass adds, such as music, tempo, bar
// lines and clicks, so expected lists hold only the notes.
bool IsPlayed(const CChip& chip) { return chip.IsDrumsVisableChip() || chip.IsPianoChip(); }

// The drum and piano chips, in list order.
std::vector<Chip> Played(const SongFile& song) {
    std::vector<Chip> out;
    for (const auto& chip : song.listChip) {
        if (IsPlayed(*chip)) out.push_back({chip->Channel, chip->noteOnPos, chip->Number});
    }
    return out;
}

// The pointers refer to chips owned by the song. They hold only while the song lives and its list
// is not rebuilt, so tests use them before loading again.
std::vector<const CChip*> ChipsOf(const SongFile& song, EChannel channel) {
    std::vector<const CChip*> out;
    for (const auto& chip : song.listChip) {
        if (chip->Channel == channel) out.push_back(chip.get());
    }
    return out;
}

bool IsSorted(const SongFile& song) {
    return std::is_sorted(song.listChip.begin(), song.listChip.end(),
                          [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
}

class SongFileTest : public ::testing::Test {
protected:
    // The settings are static and shared by the whole process. Resetting them on both sides keeps
    // a test that changes the music offset or the cymbal folding from affecting another.
    void SetUp() override { LocalConfig::RestoreDefaults(); }
    void TearDown() override { LocalConfig::RestoreDefaults(); }

    // A song entry whose chart is the given file, written into the temporary folder.
    Folder Song(const std::string& name, const std::string& bytes) {
        testsupport::WriteFile(m_Dir / name, bytes);
        Folder song(FolderType::Song);
        song.dtxFullPath = (m_Dir / name).string();
        return song;
    }
    Folder Song(const std::string& name, const MidiWriter& midi) {
        const auto bytes = midi.Build();
        // Built from iterators, so zero bytes in the MIDI data do not end the string early.
        return Song(name, std::string(bytes.begin(), bytes.end()));
    }

    // Log lines of the type that hold the text.
    int LinesWith(std::string_view text, engine::LogType type = engine::LogType::Warning) const {
        int n = 0;
        for (const auto& line : m_Log->Lines())
            n += line.type == type && line.text.find(text) != std::string::npos;
        return n;
    }

    testsupport::TempDir m_Dir;
    std::shared_ptr<engine::CapturingLogSink> m_Log = std::make_shared<engine::CapturingLogSink>();
    // Must stay after `m_Log`, which it is initialised from.
    engine::ScopedLogSink m_LogScope{m_Log};
};

// --- MIDI: positions, drums, tempos --------------------------------------------------------

TEST_F(SongFileTest, MidiTimesBecomeTicksInSinglePrecisionAfterALeadInBar) {
    struct Case {
        int ticksPerQuarter;
        uint32_t time;
        int pos;
        const char* why;
    };
    // The expected position is the lead-in plus the time multiplied by 3360 / ticksPerQuarter,
    // with the fraction cut off. For 384 ticks the factor is 8.75, so time 3 gives 26.25, then 26,
    // and the chip lands on 13,466.
    const Case cases[] = {
        {480, 0, kLeadIn, "time 0 is the background music's tick"},
        {480, 480, kLeadIn + 3360, "a quarter note is 3,360 ticks"},
        {96, 1, kLeadIn + 35, "factor 35"},
        {384, 3, kLeadIn + 26, "factor 8.75: 26.25 truncated"},
        {1000, 1000, kLeadIn + 3360, "3.36f * 1000 rounds to 3,360 in single precision"},
        {1000, 3, kLeadIn + 10, "3.36f * 3 is 10.08, truncated"},
        {1000, 75, kLeadIn + 251, "3.36f * 75 is just below 252 (in double precision it is 252)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Note 38 on channel 10 is a snare, and converted drum chips carry the number 1.
        Folder folder = Song("a.mid", MidiWriter(0, c.ticksPerQuarter).NoteOn(c.time, 10, 38));
        const SongFile song(folder);
        EXPECT_EQ(Played(song), (std::vector<Chip>{{EChannel::Snare, c.pos, 1}}));
    }
}

TEST_F(SongFileTest, UnmappedDrumNotesAreSkippedOnceLoggedAndTheConversionFinishes) {
    MidiWriter midi(0, 480);
    // Notes 36 and 38 have a drum, 39 and 54 have none. Note 39 comes twice so that the single
    // warning below can be told from one for each event.
    midi.NoteOn(0, 10, 36).NoteOn(0, 10, 39).NoteOn(240, 10, 39).NoteOn(240, 10, 54).NoteOn(480, 10, 38);
    midi.NoteOff(480, 10, 38).NoteOn(480, 3, 60);  // a drum note-off and another channel: ignored
    Folder folder = Song("drums.mid", midi);
    const SongFile song(folder);

    // The note on channel 3 does not make this a piano chart. The piano tests put their notes on
    // channels 1 and 2.
    EXPECT_EQ(song.instrumentType, InstrumentType::Drum);
    EXPECT_EQ(Played(song),
              (std::vector<Chip>{{EChannel::BassDrum, kLeadIn, 1}, {EChannel::Snare, kLeadIn + 3360, 1}}));
    EXPECT_EQ(LinesWith("note 39 "), 1) << "once per note number";
    EXPECT_EQ(LinesWith("note 54 "), 1);
    // Finished: sorted, with the background music and times.
    EXPECT_TRUE(IsSorted(song));
    // The background music chip is there although the entry names no music file.
    ASSERT_EQ(ChipsOf(song, EChannel::BGM).size(), 1u);
    EXPECT_EQ(ChipsOf(song, EChannel::Snare)[0]->noteOnTime_ms, 2500) << "lead-in bar and a quarter at 120";
    EXPECT_FALSE(ChipsOf(song, EChannel::BarLine).empty()) << "the notation pass ran";
}

TEST_F(SongFileTest, TempoEventsKeepTheirExactValue) {
    struct Case {
        uint32_t micros;
        double bpm;
        const char* why;
    };
    const Case cases[] = {
        {400000, 150.0, "a whole tempo"},
        {200000, 300.0, "above 255: no 8-bit cut"},
        {234375, 256.0, "256 is not 0"},
        {489796, 60000000.0 / 489796, "no whole-number cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Folder folder = Song("t.mid", MidiWriter(0, 480).Tempo(0, c.micros).NoteOn(480, 10, 36));
        const SongFile song(folder);
        // Compared exactly and not within a tolerance, so a detour through a narrower type would
        // show in the last case.
        EXPECT_EQ(song.BPM, c.bpm);
        ASSERT_EQ(song.listBPM.size(), 1u);
        EXPECT_EQ(song.listBPM.at(0).dbBPM, c.bpm);
        EXPECT_EQ(song.listBPM.at(0).nNumber, 0);
        const auto tempoChips = ChipsOf(song, EChannel::BPMEx);
        ASSERT_EQ(tempoChips.size(), 1u);
        // A tempo at time 0 lands after the lead-in and not at tick 0, so the lead-in itself still
        // runs at 120.
        EXPECT_EQ(tempoChips[0]->noteOnPos, kLeadIn);
        EXPECT_EQ(tempoChips[0]->NumberInternal, 0);
        // The lead-in bar at 120, then a quarter note at the tempo.
        EXPECT_EQ(ChipsOf(song, EChannel::BassDrum)[0]->noteOnTime_ms,
                  2000 + static_cast<int>(60000.0 / c.bpm));
    }
}

TEST_F(SongFileTest, TempoNumbersRunOnAcrossTracksAndTheFirstSetsTheHeaderTempo) {
    MidiWriter midi(1, 480);
    // The first track takes the numbers 0 and 1, for tempos 120 and 150. The second track goes on
    // with 2 for its 200, although that event lies between them in time.
    midi.Track().Tempo(0, 500000).Tempo(1920, 400000);
    midi.Track().Tempo(960, 300000).NoteOn(3840, 10, 36);
    Folder folder = Song("t.mid", midi);
    const SongFile song(folder);
    EXPECT_EQ(song.BPM, 120.0);
    ASSERT_EQ(song.listBPM.size(), 3u);
    EXPECT_EQ(song.listBPM.at(0).dbBPM, 120.0);
    EXPECT_EQ(song.listBPM.at(1).dbBPM, 150.0);
    EXPECT_EQ(song.listBPM.at(2).dbBPM, 200.0) << "track 2's tempo is number 2";
    std::vector<int> order;
    for (const CChip* chip : ChipsOf(song, EChannel::BPMEx)) order.push_back(chip->NumberInternal);
    // The events lie at 0, 960 and 1920. Sorting moves the chips only: each keeps its number,
    // which is the key into `listBPM`.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1})) << "sorted by tick";
}

TEST_F(SongFileTest, AMidiFileWithoutTempoHasBpm0AndTimesAt120) {
    Folder folder = Song("n.mid", MidiWriter(0, 480).NoteOn(480, 10, 42));
    const SongFile song(folder);
    // The header tempo stays 0 to show that none was given, while the timing pass falls back to
    // 120. The hi-hat is therefore at 2,000 ms for the lead-in plus 500 ms for the quarter.
    EXPECT_EQ(song.BPM, 0.0);
    EXPECT_TRUE(song.listBPM.empty());
    EXPECT_EQ(ChipsOf(song, EChannel::HiHatClose)[0]->noteOnTime_ms, 2500);
}

// --- MIDI: piano ----------------------------------------------------------------------------

TEST_F(SongFileTest, PianoNotesOpenCloseAndClamp) {
    // Notes are clamped to 21 to 108 before they are matched, so 15 and 21 are the same key and a
    // note-off for 21 ends the note opened as 15. Channels 1 and 2 share the open notes too.
    MidiWriter midi(0, 480);
    midi.NoteOn(0, 1, 15)         // opens 21
        .NoteOn(240, 2, 21)       // 21 is open: logged, ignored
        .NoteOff(480, 1, 21)      // closes 21
        .NoteOff(600, 1, 15)      // 21 is not open any more: logged
        .NoteOn(960, 1, 110)      // opens 108
        .NoteOn(1440, 1, 110, 0)  // velocity 0 closes it
        .NoteOn(1920, 1, 60);     // never closed: dropped
    Folder folder = Song("p.mid", midi);
    const SongFile song(folder);

    EXPECT_EQ(song.instrumentType, InstrumentType::Piano);
    const auto piano = ChipsOf(song, EChannel::Piano);
    // Of the notes opened, two are closed and become chips. The rejected second opening of 21 and
    // the unclosed 60 leave none.
    ASSERT_EQ(piano.size(), 2u);
    EXPECT_EQ((std::vector<int>{piano[0]->Number, piano[0]->noteOnPos, piano[0]->noteOffPos}),
              (std::vector<int>{21, kLeadIn, kLeadIn + 3360}));
    EXPECT_EQ((std::vector<int>{piano[1]->Number, piano[1]->noteOnPos, piano[1]->noteOffPos}),
              (std::vector<int>{108, kLeadIn + 6720, kLeadIn + 10080}));
    // The note ends at 1440, three quarters in: 2,000 ms of lead-in plus 3 x 500 ms.
    EXPECT_EQ(piano[1]->noteOffTime_ms, 3500) << "note-off times come from the timing pass";
    EXPECT_TRUE(m_Log->Contains(engine::LogType::Warning, "读取 Midi文件内容时检测到状态错误！On"));
    EXPECT_TRUE(m_Log->Contains(engine::LogType::Warning, "读取 Midi文件内容时检测到状态错误！Off"));
}

TEST_F(SongFileTest, TheSecondNoteTrackIsTheLeftHand) {
    // Each track plays one note number so that its chips can be told apart.
    const auto notes = [](MidiWriter& m, int note) -> MidiWriter& {
        return m.NoteOn(0, 1, note).NoteOff(480, 1, note);
    };
    struct Case {
        // Each case builds its own writer when it runs, so no tracks carry over from one case to
        // the next.
        std::function<MidiWriter()> make;
        std::vector<int> leftNotes;
        const char* why;
    };
    const Case cases[] = {
        {[&] {
             MidiWriter m;
             m.Track().Tempo(0, 500000);
             notes(m.Track(), 60);
             notes(m.Track(), 48);
             return m;
         },
         {48},
         "tempo track, right hand, left hand"},
        {[&] {
             MidiWriter m;
             notes(m.Track().Tempo(0, 500000), 60);
             notes(m.Track(), 48);
             return m;
         },
         {48},
         "a tempo track with notes is the first note track"},
        {[&] {
             MidiWriter m;
             notes(m.Track(), 60);
             notes(m.Track(), 48);
             notes(m.Track(), 72);
             return m;
         },
         {48},
         "a third note track is not the left hand"},
        {[&] {
             MidiWriter m;
             notes(m.Track(), 60);
             notes(m.Track(), 48);
             // This note is never closed, so it gives no chip and its track does not count. Note
             // 74 then sits in the third note track and stays out of the left hand.
             m.Track().NoteOn(0, 1, 72);
             notes(m.Track(), 74);
             return m;
         },
         {48},
         "a track with note-ons only is no note track: the one after it is the third"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Folder folder = Song("h.mid", c.make());
        const SongFile song(folder);
        std::vector<int> left;
        for (const CChip* chip : ChipsOf(song, EChannel::Piano)) {
            if (chip->IsLeftHand) left.push_back(chip->Number);
        }
        EXPECT_EQ(left, c.leftNotes);
    }
}

TEST_F(SongFileTest, FormatZeroAndOneGiveTheSameChart) {
    // With 96 ticks to the quarter the factor is 35, so times 48 and 96 become 1,680 and 3,360
    // without rounding.
    MidiWriter zero(0, 96);
    zero.Tempo(0, 400000)
        .NoteOn(0, 10, 36)
        .NoteOn(0, 1, 60)
        .NoteOn(48, 10, 38)
        .NoteOff(96, 1, 60)
        .NoteOn(96, 10, 42);
    MidiWriter one(1, 96);
    // The same events as above, with tempo, drums and piano each in a track of their own. Reading
    // track by track meets the piano note after all the drums, so the equal lists below depend on
    // the final sort.
    one.Track().Tempo(0, 400000);
    one.Track().NoteOn(0, 10, 36).NoteOn(48, 10, 38).NoteOn(96, 10, 42);
    one.Track().NoteOn(0, 1, 60).NoteOff(96, 1, 60);

    Folder a = Song("zero.mid", zero);
    Folder b = Song("one.mid", one);
    const SongFile songA(a);
    const SongFile songB(b);
    // Same tick: hands before feet, so the piano chip sorts before the bass drum.
    const std::vector<Chip> sorted{{EChannel::Piano, kLeadIn, 60},
                                   {EChannel::BassDrum, kLeadIn, 1},
                                   {EChannel::Snare, kLeadIn + 1680, 1},
                                   {EChannel::HiHatClose, kLeadIn + 3360, 1}};
    EXPECT_EQ(Played(songA), sorted);
    EXPECT_EQ(Played(songB), sorted);
    // One piano chip is enough to make it a piano chart, even with more drum chips beside it.
    EXPECT_EQ(songA.instrumentType, InstrumentType::Piano);
    EXPECT_EQ(songB.instrumentType, InstrumentType::Piano);
    EXPECT_EQ(songA.BPM, 150.0);
    EXPECT_EQ(songB.BPM, 150.0);
}

// --- MIDI: the entry's music, picture and movie ----------------------------------------------

TEST_F(SongFileTest, TheEntrysMusicPictureAndMovieBecomeChips) {
    // The music file has to exist before the load, because its name is matched against the folder.
    // The picture and the movie are not written, and their names are still taken over as given.
    testsupport::WriteFile(m_Dir / "song.ogg", "music");
    Folder folder = Song("m.mid", MidiWriter(0, 480).NoteOn(0, 10, 36));
    folder.bgmFile = "Song.OGG";
    folder.bgImage = "bg.png";
    folder.mpeg = "movie.mp4";
    folder.bgmOffset = 150;
    const SongFile song(folder);

    // Music, picture and movie each get number 1 in their own table, and at() throws if that entry
    // is missing.
    const auto& wav = song.listWAV.at(1);
    EXPECT_EQ(wav.strFileName, "song.ogg")
        << "resolved case-blind under the chart's folder, and named below it as DTX sounds are";
    EXPECT_TRUE(wav.bIsBGMSound);
    EXPECT_EQ(wav.nVolume, 100);
    EXPECT_EQ(wav.nPosition, 0);
    const auto bgm = ChipsOf(song, EChannel::BGM);
    ASSERT_EQ(bgm.size(), 1u);
    // The music starts with MIDI time 0, after the lead-in bar. Its internal number points at
    // entry 1 of `listWAV`.
    EXPECT_EQ((std::vector<int>{bgm[0]->noteOnPos, bgm[0]->Number, bgm[0]->NumberInternal}),
              (std::vector<int>{kLeadIn, 1, 1}));
    EXPECT_EQ(bgm[0]->noteOnTime_ms, 2000 - 150) << "minus the entry's music offset";
    EXPECT_EQ(ChipsOf(song, EChannel::BassDrum)[0]->noteOnTime_ms, 2000) << "only the music moves";

    EXPECT_EQ(song.listBMP.at(1).strFileName, "bg.png");
    EXPECT_EQ(song.listAVI.at(1).strFileName, "movie.mp4");
    for (const EChannel channel : {EChannel::BGALayer1, EChannel::Movie}) {
        const auto chips = ChipsOf(song, channel);
        ASSERT_EQ(chips.size(), 1u);
        // The picture and the movie start at the very beginning and cover the lead-in, unlike the
        // music.
        EXPECT_EQ(chips[0]->noteOnPos, 0);
        EXPECT_EQ(chips[0]->NumberInternal, 1);
    }

    // The same entry is loaded again with two fields changed. Without a movie name there is
    // neither a table entry nor a chip.
    folder.mpeg.clear();
    folder.bgmFile = "../outside.ogg";
    const SongFile plain(folder);
    EXPECT_TRUE(plain.listAVI.empty());
    EXPECT_TRUE(ChipsOf(plain, EChannel::Movie).empty());
    // The refused name leaves entry 1 in the table with an empty file name, so at(1) still finds
    // it.
    EXPECT_EQ(plain.listWAV.at(1).strFileName, "") << "a name climbing out of the folder is refused";
}

TEST_F(SongFileTest, EventsPastTheLastBarAChartCanHaveAreDropped) {
    // Bar 3,599 is the last a chart addresses; the notation pass would mark every bar up to a far chip.
    MidiWriter midi(0, 1);
    // With one tick to the quarter, four ticks are a bar. The lead-in moves bar 3,598 to 3,599,
    // which is kept, and 3,599 to 3,600, which is dropped. The last time is the largest that a
    // MIDI delta can hold, and its position would not fit in 32 bits.
    midi.NoteOn(0, 10, 36).NoteOn(4 * 3598, 10, 38).NoteOn(4 * 3599, 10, 42).NoteOn(0x0FFFFFFF, 10, 46);
    Folder folder = Song("far.mid", midi);
    const SongFile song(folder);
    EXPECT_EQ(Played(song),
              (std::vector<Chip>{{EChannel::BassDrum, kLeadIn, 1}, {EChannel::Snare, 3599 * kBar, 1}}));
}

// --- Loading and its failures ----------------------------------------------------------------

TEST_F(SongFileTest, ReadsADtxChartAndTakesOverTheReadersTables) {
    // Read while the chart loads, so it has to be set first.
    LocalConfig::bgmOffset = 100;
    Folder folder =
        Song("Chart.DTX",
             "#TITLE: t\n#BPM: 150\n#WAV01: bgm.ogg\n#WAV02: sd.wav\n#BMP01: bg.png\n#AVI01: m.mp4\n"
             "#00101: 01\n#00112: 0202\n");
    SongFile song;
    ASSERT_TRUE(song.Load(folder)) << song.ErrorText();
    EXPECT_EQ(song.ErrorText(), "");
    EXPECT_EQ(song.instrumentType, InstrumentType::Drum);
    EXPECT_EQ(song.BPM, 150.0);
    ASSERT_EQ(song.listWAV.size(), 2u);
    EXPECT_EQ(song.listWAV.at(1).strFileName, "bgm.ogg");
    EXPECT_TRUE(song.listWAV.at(1).bIsBGMSound);
    EXPECT_EQ(song.listBMP.at(1).strFileName, "bg.png");
    EXPECT_EQ(song.listAVI.at(1).strFileName, "m.mp4");
    EXPECT_FALSE(song.listBPM.empty());
    EXPECT_EQ(Played(song),
              (std::vector<Chip>{{EChannel::Snare, kBar, 2}, {EChannel::Snare, kBar + 6720, 2}}));
    // At 150 a bar takes 1,600 ms, so the second snare is at one and a half bars.
    EXPECT_EQ(ChipsOf(song, EChannel::Snare)[1]->noteOnTime_ms, 2400);
    EXPECT_EQ(ChipsOf(song, EChannel::BGM)[0]->noteOnTime_ms, 1600 - 100) << "minus the music offset setting";
    EXPECT_TRUE(IsSorted(song));
}

TEST_F(SongFileTest, TheChartPathBecomesAbsolute) {
    Folder folder = Song("a.dtx", "#00112: 01\n");
    // The load writes the absolute path back into this entry, which is why the entry is passed as
    // a variable and checked again afterwards.
    folder.dtxFullPath = std::filesystem::relative(folder.dtxFullPath).string();
    // Makes sure the test starts from a relative path, as otherwise the checks below would prove
    // nothing.
    ASSERT_FALSE(std::filesystem::path(folder.dtxFullPath).is_absolute());
    const SongFile song(folder);
    EXPECT_EQ(song.instrumentType, InstrumentType::Drum);
    EXPECT_TRUE(std::filesystem::path(folder.dtxFullPath).is_absolute());
    // Asks whether both paths lead to the same file, since their spelling may differ.
    EXPECT_TRUE(std::filesystem::equivalent(folder.dtxFullPath, m_Dir / "a.dtx"));
}

TEST_F(SongFileTest, FailuresLogAndLeaveNothingBehind) {
    std::filesystem::create_directory(m_Dir / "folder.dtx");
    const auto midi = MidiWriter(0, 480).NoteOn(0, 10, 36).NoteOn(480, 10, 38).Build();
    // The track now ends before the length given in its header.
    const std::string truncated(midi.begin(), midi.end() - 6);
    struct Case {
        std::string name;
        std::string bytes;    // not written when empty
        std::string logLine;  // the path follows it; "" when nothing is logged
        const char* why;
    };
    const Case cases[] = {
        {"missing.dtx", "", "未找到文件：", "no such file"},
        {"folder.dtx", "", "未找到文件：", "a folder is no chart file"},
        {"chart.txt", "#00112: 01\n", "不能识别的文件！", "another extension"},
        {"chart", "#00112: 01\n", "", "no extension: no message"},
        {"cut.mid", truncated, "歌曲文件解析错误！", "a truncated MIDI file"},
        {"bad.mid", "MThd", "歌曲文件解析错误！", "not a MIDI file"},
        {"bad.dtx", "#00112: 01\n#00103: 0G\n", "歌曲文件解析错误！", "a tempo pair that is not hexadecimal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Cleared in each round, so a line logged for an earlier case cannot satisfy this one.
        m_Log->Clear();
        // A song file that held a chart before: a failed load keeps none of it.
        Folder good = Song("good.dtx", "#BPM: 90\n#00112: 01\n");
        SongFile song(good);
        // Shows that there is something to lose. Without it, the checks for empty lists would also
        // pass if the first load had failed.
        ASSERT_FALSE(song.listChip.empty());

        Folder folder(FolderType::Song);
        folder.dtxFullPath = (m_Dir / c.name).string();
        // With no bytes, "missing.dtx" stays absent and "folder.dtx" stays the directory made
        // above.
        if (!c.bytes.empty()) testsupport::WriteFile(folder.dtxFullPath, c.bytes);
        EXPECT_FALSE(song.Load(folder));
        EXPECT_EQ(song.instrumentType, InstrumentType::Unknown);
        EXPECT_EQ(song.BPM, 0.0);
        // "bad.dtx" has a valid snare line before the broken tempo, so this also covers a failure
        // after part of the chart was read.
        EXPECT_TRUE(song.listChip.empty());
        EXPECT_TRUE(song.listWAV.empty() && song.listBPM.empty() && song.listBMP.empty() &&
                    song.listAVI.empty());
        // The reason is kept on the song even in the case that logs nothing.
        EXPECT_FALSE(song.ErrorText().empty());
        if (c.logLine.empty()) {
            EXPECT_EQ(LinesWith("", engine::LogType::Error), 0);
        } else {
            EXPECT_TRUE(m_Log->Contains(engine::LogType::Error, c.logLine + folder.dtxFullPath));
        }
    }
}

TEST_F(SongFileTest, OverCapChartsAreRefusedWithTheRealReasonAndTheirName) {
    const size_t cap = Kessaro::DTXLoader::kMaxChartBytes;
    std::string manyChips = "#WAV01: k.wav\n";
    // Each line holds 192 chips. For a maximum of 200,000 the loop runs for bars 0 to 1041, which
    // makes 1,042 lines and 200,064 chips. At about 400 kB the text stays well below the size
    // limit, so the chip count is what refuses it.
    for (size_t bar = 0; bar * 192 <= Kessaro::DTXLoader::kMaxChips; ++bar) {
        // Bar numbers have three digits, so 7 is written as "007". From 1,000 on they start again
        // at 000, which adds more chips to bars already used.
        manyChips += "#" + std::string(bar % 1000 < 100 ? "0" : "") +
                     std::string(bar % 1000 < 10 ? "0" : "") + std::to_string(bar % 1000) + "13: ";
        for (int k = 0; k < 192; ++k) manyChips += "01";
        manyChips += '\n';
    }
    const auto midi = MidiWriter(0, 480).NoteOn(0, 10, 36).Build();
    std::string bigMidi(midi.begin(), midi.end());
    // A valid file padded with zeros to one byte past the limit, so its size is the one reason to
    // refuse it.
    bigMidi.resize(cap + 1, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* key;
        const char* reason;  // in the warning after the error line
    };
    const Case cases[] = {
        {"big.dtx", "#00113: 01\n" + std::string(cap, ';'), "ChartTooLarge", "is larger than 4 MB"},
        {"big.mid", bigMidi, "ChartTooLarge", "larger than 4 MB"},
        {"chips.dtx", manyChips, "ChartTooManyChips", "more than 200000 chips"},
        {"tempo.dtx", "#00112: 01\n#00103: 0G\n", "ChartMalformed", "not hexadecimal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Log->Clear();
        Folder folder = Song(c.name, c.bytes);
        SongFile song;
        EXPECT_FALSE(song.Load(folder));
        EXPECT_EQ(song.ErrorKey(), c.key);
        EXPECT_TRUE(song.listChip.empty());
        EXPECT_NE(song.ErrorText().find(folder.dtxFullPath), std::string::npos) << "names the file";
        EXPECT_NE(song.ErrorText().find(c.reason), std::string::npos) << song.ErrorText();
        // Looks among the warnings and expects exactly one, so a reason logged twice fails as
        // well.
        EXPECT_EQ(LinesWith(c.reason), 1) << "the warning says the real reason";
    }
}

TEST_F(SongFileTest, ExtensionsAreComparedInLowerCase) {
    for (const std::string name : {"a.DTX", "b.Dtx"}) {
        Folder folder = Song(name, "#00113: 01\n");
        EXPECT_EQ(SongFile(folder).instrumentType, InstrumentType::Drum) << name;
    }
    // The note-off is needed: without a closed note there would be no piano chip.
    Folder folder = Song("c.MID", MidiWriter(0, 480).NoteOn(0, 1, 60).NoteOff(480, 1, 60));
    EXPECT_EQ(SongFile(folder).instrumentType, InstrumentType::Piano);
}

// --- After loading: cymbal folding and click offsets ----------------------------------------

TEST_F(SongFileTest, CombineCY2LCFoldsCymbalsIntoLeftCymbals) {
    struct Case {
        std::vector<Chip> in;
        std::vector<Chip> out;
        const char* why;
    };
    const auto CY = EChannel::Cymbal;
    const auto LC = EChannel::LeftCymbal;
    const auto HH = EChannel::HiHatClose;
    const Case cases[] = {
        {{{CY, 0, 1}, {LC, 0, 2}}, {{LC, 0, 2}}, "a left cymbal at the tick takes the cymbal's place"},
        {{{CY, 0, 1}, {CY, 0, 2}}, {{LC, 0, 1}}, "the second cymbal meets the one converted before it"},
        {{{CY, 0, 1}, {HH, 0, 3}, {LC, 0, 2}}, {{HH, 0, 3}, {LC, 0, 2}}, "the left cymbal may come later"},
        {{{CY, 0, 1}, {CY, 840, 5}, {LC, 1680, 2}},
         {{LC, 0, 1}, {LC, 840, 5}, {LC, 1680, 2}},
         "other ticks convert and keep their sound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SongFile song;
        for (const auto& chip : c.in)
            song.listChip.push_back(std::make_unique<CChip>(chip.pos, chip.number, chip.channel));
        song.CombineCY2LC();
        std::vector<Chip> out;
        for (const auto& chip : song.listChip) out.push_back({chip->Channel, chip->noteOnPos, chip->Number});
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(SongFileTest, TheSettingFoldsCymbalsWhenTheChartLoads) {
    // Channel 16 puts cymbals at the start and the middle of bar 1, and 1A a left cymbal at its
    // start. That gives one tick where both meet and one with a cymbal alone.
    Folder folder = Song("cy.dtx", "#WAV01: a.wav\n#00116: 0101\n#0011A: 01\n");
    // Loaded with the default settings first, to show that the cymbals stay apart unless the
    // setting is on.
    EXPECT_EQ(Played(SongFile(folder)), (std::vector<Chip>{{EChannel::Cymbal, kBar, 1},
                                                           {EChannel::LeftCymbal, kBar, 1},
                                                           {EChannel::Cymbal, kBar + 6720, 1}}));
    // Applied during a load, so the chart is loaded anew below. There the cymbal at the start
    // gives way and the one in the middle is converted.
    LocalConfig::isCombineCY2LC = true;
    EXPECT_EQ(Played(SongFile(folder)),
              (std::vector<Chip>{{EChannel::LeftCymbal, kBar, 1}, {EChannel::LeftCymbal, kBar + 6720, 1}}));
}

TEST_F(SongFileTest, SetOffsetForClickMovesOnlyClicks) {
    Folder folder = Song("c.dtx", "#00113: 01010101\n");
    SongFile song(folder);
    // The chart's own line has no clicks. If none were added, the loops below would pass without
    // checking one.
    ASSERT_FALSE(ChipsOf(song, EChannel::Click).empty()) << "the notation pass adds clicks";
    song.SetOffsetForClick(-25);
    for (const auto& chip : song.listChip) {
        EXPECT_EQ(chip->noteOnTimeOffset_ms, chip->Channel == EChannel::Click ? -25 : 0);
    }
    // The offset is set and not added up: after -25, a 0 brings the clicks back to 0.
    song.SetOffsetForClick(0);
    for (const CChip* chip : ChipsOf(song, EChannel::Click)) EXPECT_EQ(chip->noteOnTimeOffset_ms, 0);
}

}  // namespace
