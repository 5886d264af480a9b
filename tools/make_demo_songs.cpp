// Makes the demo songs that ship with the program, at build time: DTX charts written bar by bar
// (grooves, fills, crashes), one drum song as a standard MIDI file, set.def and box.def files, the
// background music rendered with FluidSynth from the General MIDI SoundFont, preview excerpts, the
// default drum sounds copied in as each song's samples, and the demo movie and background picture
// copied into the two songs that show them. From those songs it also makes the demo song packages
// the local server offers: zip archives holding their files under the package folder, one plain,
// one whose names are stored as GBK, one locked with the package password.
#include <fluidsynth.h>
#include <iconv.h>
#include <sndfile.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/midi/MidiWriter.h"

namespace fs = std::filesystem;

namespace {

// The synth, the encoder and every seconds-to-frames conversion below share this rate. If one of
// them used another, the music would drift from the chart.
constexpr int kRate = 44100;
// Added after the last bar, so that the releases and reverb of the final chord are in the file and
// not cut at the bar line.
constexpr double kTail_s = 3.0;
constexpr double kPreview_s = 8.0;

// --- Drums --------------------------------------------------------------------------------------

// One drum of the kit: its letter in the patterns, DTX channel, sample number, the default sound it
// is copied from, the name it gets in the song folder, and its General MIDI note.
struct Drum {
    // The letter is the key of a Pattern, so no two drums may share one: DrumOf returns the first
    // match.
    char letter;
    const char* channel;
    const char* wav;
    const char* defaultSound;
    const char* file;
    int gmNote;
};

// DtxChart walks this table in order for its #WAV lines and for the lines inside each bar. Sample
// numbers start at 02 because 01 is the background music, and they are hexadecimal pairs, so 0A
// follows 09.
constexpr Drum kKit[] = {
    {'K', "13", "02", "Bass Drum.ogg", "kick.ogg", 36},
    {'S', "12", "03", "Snare.ogg", "snare.ogg", 38},
    {'H', "11", "04", "Hihat Close.ogg", "hihat.ogg", 42},
    {'O', "18", "05", "Hihat Open.ogg", "hihat_open.ogg", 46},
    {'C', "16", "06", "Crash1.ogg", "crash.ogg", 49},
    {'R', "19", "07", "Ride.ogg", "ride.ogg", 51},
    {'T', "14", "08", "Tom1.ogg", "tom_high.ogg", 48},
    {'M', "15", "09", "Tom2.ogg", "tom_low.ogg", 45},
    {'F', "17", "0A", "Tom3.ogg", "tom_floor.ogg", 43},
    {'L', "1A", "0B", "Crash2.ogg", "crash_left.ogg", 57},
    {'P', "1B", "0C", "Hihat Pedal.ogg", "hihat_pedal.ogg", 44},
};

// Returns null for a letter outside the kit, and MidiChart then skips that grid. DtxChart looks
// from the kit into the pattern instead, so such a letter is ignored there as well.
const Drum* DrumOf(char letter) {
    for (const Drum& d : kKit) {
        if (d.letter == letter) return &d;
    }
    return nullptr;
}

// One bar of drums: for each drum letter a grid of cells, 'x' a hit and anything else a rest. The
// grid's length is the bar's resolution for that drum (16: sixteenths of four beats, 12: triplets).
using Pattern = std::map<char, std::string>;

// Replaces whole grids and does not combine cells. A drum present in both takes its grid from
// `more`, which is how a bar drops the ride hit under a crash. `base` is a copy, so the shared
// patterns stay unchanged.
Pattern Merge(Pattern base, const Pattern& more) {
    for (const auto& [drum, grid] : more) base[drum] = grid;
    return base;
}

// --- Harmony ------------------------------------------------------------------------------------

struct Chord {
    // The bass plays this note itself. For Major(36) the chord voices are 48, 52 and 55, and the
    // pad sits an octave higher at 60, 64 and 67.
    int root;                // MIDI note of the bass root
    std::vector<int> tones;  // intervals above the root for the upper voices
};

// Intervals start at 12 to keep the chord an octave clear of the bass. Minor differs only in its
// third, 15 in place of 16.
Chord Major(int root) { return {root, {12, 16, 19}}; }
Chord Minor(int root) { return {root, {12, 15, 19}}; }
// The fourth tone, 22, is the minor seventh. Code that steps through the tones has to use their
// count, since it is not three for every chord.
Chord Dom7(int root) { return {root, {12, 16, 19, 22}}; }

// --- Songs --------------------------------------------------------------------------------------

// How the backing band plays each bar.
enum class Style { Pop, Drive, Ballad, Shuffle, Electro };

struct Bar {
    double bpm = 0;       // a new tempo from this bar on; 0 keeps the one before
    double length = 1.0;  // bar length in whole notes (0.75 is three quarters)
    Pattern drums;
    // Two chords in a four-beat bar get two beats each. A bar with no chords adds nothing to the
    // backing but still takes its time.
    std::vector<Chord> chords;  // spread evenly over the bar
};

struct Level {
    const char* label;
    const char* file;
    // Goes into the DTX chart as #DLEVEL. The set.def lines carry only the label and the file
    // name.
    int dlevel;
    std::vector<Bar> bars;  // from bar 1; bar 0 is left empty for the count-in
};

// Songs() fills this by position, so a new field belongs at the end or every entry must be
// changed. The text pointers refer to string literals and are not owned.
struct Song {
    const char* folder;  // below the demo folder
    const char* title;
    const char* artist;
    Style style;
    bool midi = false;  // the chart is a standard MIDI file
    std::vector<Level> levels;
    const char* movie = nullptr;    // the background movie's file in the song folder, started at bar 1
    const char* picture = nullptr;  // the background picture's file, shown from bar 1
};

// The files the build made for the songs' backgrounds.
struct Media {
    fs::path movie;
    fs::path picture;
};

// Grooves and fills over sixteen sixteenths.
const Pattern kRock = {{'H', "x.x.x.x.x.x.x.x."}, {'S', "....x.......x..."}, {'K', "x.......x.x....."}};
// The closed hi-hat rests on cell 14, where the open one is struck, so the two never fall
// together.
const Pattern kRockOpen = {{'H', "x.x.x.x.x.x.x..."},
                           {'O', "..............x."},
                           {'S', "....x.......x..."},
                           {'K', "x.....x.x.x....."}};
const Pattern kRide = {{'R', "x.x.x.x.x.x.x.x."}, {'S', "....x.......x..."}, {'K', "x.......x..x...."}};
// Moves down the kit in eighths: snare on cells 0 to 6, high tom on 8 and 10, low tom on 12, floor
// tom on 14. The kick keeps beats one and three.
const Pattern kFillToms = {{'S', "x.x.x.x........."},
                           {'T', "........x.x....."},
                           {'M', "............x..."},
                           {'F', "..............x."},
                           {'K', "x.......x......."}};
const Pattern kFillSnare = {{'S', "....x.x.xxxxx.x."}, {'K', "x.......x......."}, {'F', "..............x."}};
// Hits only in cell 0, the downbeat at any resolution, so this grid also closes the song written
// in triplets. The rest of the bar is free for the final chord.
const Pattern kEnding = {{'C', "x..............."}, {'K', "x..............."}, {'L', "x..............."}};

// The crash takes the place of the hi-hat or ride on beat one. The argument is a copy, so
// constants can be passed.
Pattern CrashOnOne(Pattern p) {
    p['C'] = "x...............";
    // The count test matters: without it the index operator would insert an empty grid for a drum
    // the pattern lacks, and that grid has no cell 0 to write.
    if (p.count('H')) p['H'][0] = '.';
    if (p.count('R')) p['R'][0] = '.';
    return p;
}

// Eight bars at 96, each 240 / 96 = 2.5 seconds, 20 seconds in all. Bar 7 splits into two chords
// of two beats each.
std::vector<Bar> MorningGroove() {
    const Chord c = Major(36), am = Minor(33), f = Major(29), g = Major(31);
    std::vector<Bar> bars(8);
    bars[0] = {96, 1, CrashOnOne(kRock), {c}};
    bars[1] = {0, 1, kRock, {am}};
    bars[2] = {0, 1, kRockOpen, {f}};
    bars[3] = {0, 1, kFillToms, {g}};
    bars[4] = {0, 1, CrashOnOne(kRide), {c}};
    bars[5] = {0, 1, kRide, {am}};
    bars[6] = {0, 1, kFillSnare, {f, g}};
    bars[7] = {0, 1, kEnding, {c}};
    return bars;
}

// Both levels must keep the same tempo, chords and number of bars, because MakeSong renders one
// piece of music from the first level and uses it for both. Only the drums may depend on
// `extreme`.
std::vector<Bar> NeonRush(bool extreme) {
    const Chord am = Minor(33), f = Major(29), c = Major(36), g = Major(31);
    const Pattern basic = {{'H', "x.x.x.x.x.x.x.x."}, {'S', "....x.......x..."}, {'K', "x.......x......."}};
    const Pattern hard = {{'H', "xxxxxxxxxxxxxxxx"}, {'S', "....x.......x..."}, {'K', "x..x..x.x.x..x.."}};
    // The closed hi-hat stops after cell 13 to leave room for the open one on 14, and an extra
    // snare on 15 leads into the fill bar.
    const Pattern hardOpen = {{'H', "xxxxxxxxxxxxxx.."},
                              {'O', "..............x."},
                              {'S', "....x.......x..x"},
                              {'K', "x..x..x.x.x....."}};
    const Pattern fillBasic = {{'S', "x...x...x.x.x.x."}, {'K', "x.......x......."}};
    // The hand drums never overlap here: snare on 0 to 3, high tom on 4 and 5, snare on 8 and 9,
    // then 10 to 15 run down the toms.
    const Pattern fillHard = {{'S', "xxxx....xx......"},
                              {'T', "....xx....x....."},
                              {'M', "...........xx..."},
                              {'F', ".............xxx"},
                              {'K', "x.......x......."}};
    const Pattern groove = extreme ? hard : basic;
    // In the basic level the variation is the groove itself, so the third bar of each phrase
    // sounds like the second.
    const Pattern variation = extreme ? hardOpen : basic;
    const Pattern fill = extreme ? fillHard : fillBasic;
    const std::vector<Chord> loop = {am, f, c, g};
    std::vector<Bar> bars;
    // Four phrases of four bars: crash and groove, groove, variation, fill.
    for (int i = 0; i < 16; ++i) {
        Bar bar;
        bar.bpm = i == 0 ? 160 : 0;
        bar.chords = {loop[static_cast<size_t>(i % 4)]};
        // Tested first because 15 % 4 is also 3, and the last bar would otherwise become a fill.
        if (i == 15) {
            bar.drums = kEnding;
        } else if (i % 4 == 3) {
            bar.drums = fill;
        } else {
            bar.drums = i % 4 == 2 ? variation : groove;
            if (i % 4 == 0) bar.drums = CrashOnOne(bar.drums);
        }
        bars.push_back(bar);
    }
    // The fill has no left crash of its own, so the merge adds one on the last sixteenth and
    // leaves the other grids as they are.
    if (extreme) bars[7].drums = Merge(fillHard, {{'L', "...............x"}});
    return bars;
}

// Changes tempo and bar length along the way, so it exercises the tempo table and the bar-length
// lines of DtxChart. The tempo goes from 120 to 140 at bar 7 and to 100 at bar 10.
std::vector<Bar> ShiftingRoad() {
    const Chord d = Major(38), bm = Minor(35), g = Major(31), a = Major(33), em = Minor(28);
    // Three quarters and seven eighths, on their own sixteenth grids.
    const Pattern waltz = {{'H', "x.x.x.x.x.x."}, {'S', "....x...x..."}, {'K', "x..........."}};
    const Pattern waltzFill = {{'S', "x.x.x.x....."}, {'T', "........x..."}, {'F', "..........x."}};
    // Fourteen cells over a length of 0.875 make each cell 1/16 of a whole note. The grid must
    // shrink with the bar, or the hits would no longer be sixteenths.
    const Pattern seven = {{'H', "x.x.x.x.x.x.x."}, {'S', "....x.....x..."}, {'K', "x.....x......."}};
    // A single snare on beat three makes the music feel half as fast without a change of tempo.
    const Pattern halfTime = {
        {'R', "x...x...x...x..."}, {'S', "........x......."}, {'K', "x.........x....."}};
    // Lengths are stated for every bar, but DtxChart writes only the changes: 0.75 at bar 5, back
    // to 1 at bar 7, 0.875 at bar 9 and back to 1 at bar 10.
    std::vector<Bar> bars = {
        {120, 1.0, CrashOnOne(kRock), {d}},
        {0, 1.0, kRock, {bm}},
        {0, 1.0, kRockOpen, {g}},
        {0, 1.0, kFillSnare, {a}},
        {0, 0.75, Merge(waltz, {{'C', "x..........."}, {'H', "..x.x.x.x.x."}}), {em}},
        {0, 0.75, waltzFill, {a}},
        {140, 1.0, CrashOnOne(kRock), {d}},
        {0, 1.0, kFillToms, {g}},
        {0, 0.875, seven, {a}},
        {100, 1.0, CrashOnOne(halfTime), {bm}},
        {0, 1.0, halfTime, {g}},
        {0, 1.0, kEnding, {d}},
    };
    return bars;
}

// Twelve cells to the bar put three in each beat. The ride on the first and third of them gives
// the long-short pair that the bass in Arrange follows.
std::vector<Bar> MidnightBlues() {
    const Chord e7 = Dom7(28), a7 = Dom7(33), b7 = Dom7(35);
    // Eighth-note triplets: the shuffle on the ride, the pedal hi-hat on two and four.
    const Pattern shuffle = {
        {'R', "x.xx.xx.xx.x"}, {'P', "...x.....x.."}, {'S', "...x.....x.."}, {'K', "x.....x....."}};
    const Pattern shuffleFill = {{'R', "x.x........."},
                                 {'S', "...x.xx.x..."},
                                 {'M', ".........x.."},
                                 {'F', "..........xx"},
                                 {'K', "x.....x....."}};
    return {
        {76, 1.0, Merge(shuffle, {{'C', "x..........."}, {'R', "..xx.xx.xx.x"}}), {e7}},
        {0, 1.0, shuffle, {a7}},
        {0, 1.0, shuffle, {e7}},
        {0, 1.0, shuffle, {b7, a7}},
        {0, 1.0, shuffleFill, {e7, b7}},
        {0, 1.0, kEnding, {e7}},
    };
}

// The one song written as MIDI, so its letters reach the chart through their General MIDI notes
// and not through DTX channels. A bar at 128 lasts 1.875 seconds.
std::vector<Bar> BeatMachine() {
    const Chord fm = Minor(29), db = Major(25), ab = Major(32), eb = Major(27);
    const Pattern four = {{'K', "x...x...x...x..."}, {'O', "..x...x...x...x."}, {'S', "....x.......x..."}};
    // The snare doubles from eighths to sixteenths at the middle of the bar, leading into the
    // crash of the next phrase.
    const Pattern build = {{'K', "x...x...x...x..."}, {'S', "x.x.x.x.xxxxxxxx"}};
    const std::vector<Chord> loop = {fm, db, ab, eb};
    std::vector<Bar> bars;
    for (int i = 0; i < 12; ++i) {
        Bar bar{i == 0 ? 128.0 : 0.0, 1.0, four, {loop[static_cast<size_t>(i % 4)]}};
        if (i % 4 == 0) bar.drums = Merge(four, {{'C', "x..............."}});
        // These two tests replace the whole pattern and must stay after the default. Neither 7 nor
        // 11 is a multiple of 4, so no crash bar is lost.
        if (i == 7) bar.drums = build;
        if (i == 11) bar.drums = kEnding;
        bars.push_back(bar);
    }
    return bars;
}

// Four bars under the demo movie (eight seconds at 120), then the ending.
std::vector<Bar> SilverScreen() {
    const Chord c = Major(36), am = Minor(33), f = Major(29), g = Major(31);
    return {
        {120, 1.0, CrashOnOne(kRock), {c}}, {0, 1.0, kRockOpen, {am}}, {0, 1.0, kRock, {f}},
        {0, 1.0, kFillToms, {g}},           {0, 1.0, kEnding, {c}},
    };
}

// Five bars of 2.4 seconds at 100, so the picture stays behind 12 seconds of bars before the
// music's tail.
std::vector<Bar> PaintedSky() {
    const Chord d = Major(38), bm = Minor(35), g = Major(31), a = Major(33);
    return {
        {100, 1.0, CrashOnOne(kRide), {d}}, {0, 1.0, kRide, {bm}},  {0, 1.0, kRide, {g}},
        {0, 1.0, kFillSnare, {a}},          {0, 1.0, kEnding, {d}},
    };
}

// Folders under demo-box belong to the box whose box.def main writes. Packages() names its sources
// by these same folder strings, so a renamed folder has to be changed there too.
std::vector<Song> Songs() {
    return {
        {"morning-groove",
         "清晨律动 Morning Groove",
         "Chipfall Band",
         Style::Pop,
         false,
         {{"BASIC", "morning-groove.dtx", 25, MorningGroove()}}},
        {"neon-rush",
         "霓虹疾驰 Neon Rush",
         "Chipfall Band",
         Style::Drive,
         false,
         {{"BASIC", "neon-rush-basic.dtx", 35, NeonRush(false)},
          {"EXTREME", "neon-rush-extreme.dtx", 72, NeonRush(true)}}},
        {"shifting-road",
         "变奏之旅 Shifting Road",
         "Chipfall Band",
         Style::Ballad,
         false,
         {{"BASIC", "shifting-road.dtx", 48, ShiftingRoad()}}},
        {"demo-box/midnight-blues",
         "午夜蓝调 Midnight Blues",
         "Chipfall Trio",
         Style::Shuffle,
         false,
         {{"BASIC", "midnight-blues.dtx", 30, MidnightBlues()}}},
        {"demo-box/beat-machine",
         "节拍机器 Beat Machine",
         "Chipfall Electro",
         Style::Electro,
         true,
         {{"BASIC", "beat-machine.mid", 28, BeatMachine()}}},
        {"silver-screen",
         "银幕节拍 Silver Screen",
         "Chipfall Band",
         Style::Drive,
         false,
         {{"BASIC", "silver-screen.dtx", 20, SilverScreen()}},
         "movie.mp4"},
        {"painted-sky",
         "彩绘天空 Painted Sky",
         "Chipfall Band",
         Style::Ballad,
         false,
         {{"BASIC", "painted-sky.dtx", 22, PaintedSky()}},
         nullptr,
         "sky.png"},
    };
}

// --- Timing -------------------------------------------------------------------------------------

struct BarTime {
    double start_s;  // from the top of bar 1
    double length_s;
    // The tempo in force during the bar, filled in even where Bar::bpm is 0.
    double bpm;
};

// Returns one entry per bar, so an index into `bars` is valid in the result too. A first bar
// without a tempo gets 120.
std::vector<BarTime> Timeline(const std::vector<Bar>& bars) {
    std::vector<BarTime> out;
    double bpm = 120;
    double t = 0;
    for (const Bar& bar : bars) {
        if (bar.bpm > 0) bpm = bar.bpm;
        // A whole note is four beats of 60 / bpm seconds, hence 240. The 0.875 bar at 140 lasts
        // 240 / 140 * 0.875 = 1.5 seconds.
        const double length = 240.0 / bpm * bar.length;
        out.push_back({t, length, bpm});
        t += length;
    }
    return out;
}

// --- Files --------------------------------------------------------------------------------------

bool WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    const fs::path part = path.string() + ".part";
    {
        // Binary mode matters because MIDI bytes come through here too, and newline translation
        // would damage them. The inner block closes the stream before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::cerr << "make_demo_songs: cannot write " << path << "\n";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    return !ec;
}

// Expects left and right samples in turn. Like WriteText it works on a .part file and renames it
// only when encoding and closing have both succeeded.
bool WriteStereo(const fs::path& path, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    const fs::path part = path.string() + ".part";
    SNDFILE* file = sf_open(part.c_str(), SFM_WRITE, &info);
    if (!file) {
        // There is no handle after a failed open, and libsndfile then gives the reason for a null
        // one.
        std::cerr << "make_demo_songs: cannot write " << path << ": " << sf_strerror(nullptr) << "\n";
        return false;
    }
    double quality = 0.45;
    // The quality has to be set before the first samples are written; the encoder is fixed from
    // then on.
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    // One frame is two floats, a left and a right one, and the write call counts frames.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / 2);
    const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
    // Closing writes out what the encoder still holds, so its result counts as much as that of the
    // write. It runs even after a failed write, to release the handle.
    const bool closed = sf_close(file) == 0;
    std::error_code ec;
    if (written && closed) fs::rename(part, path, ec);
    if (!written || !closed || ec) {
        std::cerr << "make_demo_songs: writing " << path << " failed\n";
        fs::remove(part, ec);
        return false;
    }
    return true;
}

// --- Charts -------------------------------------------------------------------------------------

std::string Hex2(int value) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", value);
    return buf;
}

// Bars 0 to 999 in decimal: the demo songs never reach the base-36 bars.
std::string BarNumber(size_t bar) {
    // The remainder keeps the text to three digits at most, so the subtraction below cannot wrap
    // around. Bar 7 becomes 007.
    const std::string digits = std::to_string(bar % 1000);
    return std::string(3 - digits.size(), '0') + digits;
}

// Builds the chart in the order header, sample and media tables, tempo table, then the bars that
// refer to them. The level needs at least one bar.
std::string DtxChart(const Song& song, const Level& level) {
    std::string out;
    out += "; Made by the Chipfall build for its demo songs.\n";
    out += std::string("#TITLE ") + song.title + "\n";
    out += std::string("#ARTIST ") + song.artist + "\n";
    const auto times = Timeline(level.bars);
    // Taken from the timeline and not from the bar, so a first bar with no tempo still writes 120.
    // Tempos are written as whole numbers, which is what the songs use.
    out += "#BPM " + std::to_string(static_cast<int>(times.front().bpm)) + "\n";
    out += "#DLEVEL " + std::to_string(level.dlevel) + "\n";
    out += "#PREVIEW pre.ogg\n\n";
    out += "#WAV01 bgm.ogg\n";
    for (const Drum& d : kKit) out += std::string("#WAV") + d.wav + " " + d.file + "\n";
    if (song.movie) out += std::string("#AVI01 ") + song.movie + "\n";
    if (song.picture) out += std::string("#BMP01 ") + song.picture + "\n";
    // Tempo changes after the first go through the tempo table.
    std::vector<double> tempos;
    // Starts at the second bar because #BPM holds the first tempo. The condition must match the
    // one in the bar loop below, or the numbers there would point at the wrong entries.
    for (size_t i = 1; i < level.bars.size(); ++i) {
        if (level.bars[i].bpm > 0) tempos.push_back(level.bars[i].bpm);
    }
    for (size_t i = 0; i < tempos.size(); ++i) {
        out +=
            "#BPM" + Hex2(static_cast<int>(i + 1)) + " " + std::to_string(static_cast<int>(tempos[i])) + "\n";
    }
    // Starts sample 01, the music, at the top of bar 1. Time 0 of Timeline, and so of the rendered
    // music, is the same moment, which keeps drums and backing together.
    out += "\n#00101: 01\n";
    if (song.movie) out += "#00154: 01\n";
    if (song.picture) out += "#00104: 01\n";
    // Counts the tempo changes met so far and is raised before use, so the first change refers to
    // table entry 01.
    size_t tempo = 0;
    // The length in force. Charts begin with whole bars, so a first bar of 1.0 needs no line.
    // Lengths are copied literals, which makes the exact comparison below reliable.
    double length = 1.0;
    for (size_t i = 0; i < level.bars.size(); ++i) {
        const Bar& bar = level.bars[i];
        const std::string number = BarNumber(i + 1);
        if (i > 0 && bar.bpm > 0) out += "#" + number + "08: " + Hex2(static_cast<int>(++tempo)) + "\n";
        // A bar length holds until the next one: a change back is written too.
        if (bar.length != length) {
            char buf[32];
            // This format drops trailing zeros: 0.75 stays 0.75 and a return to whole bars is
            // written as 1.
            std::snprintf(buf, sizeof buf, "%g", bar.length);
            out += "#" + number + "02: " + buf + "\n";
            length = bar.length;
        }
        for (const Drum& d : kKit) {
            const auto grid = bar.drums.find(d.letter);
            // A drum without a hit in this bar gets no line at all.
            if (grid == bar.drums.end() || grid->second.find('x') == std::string::npos) continue;
            std::string pairs;
            // Each cell becomes one pair, and the format spreads the pairs evenly over the bar, so
            // the grid length is the resolution. The crash of the ending gives 06 followed by
            // fifteen times 00.
            for (char cell : grid->second) pairs += cell == 'x' ? d.wav : "00";
            out += "#" + number + d.channel + ": " + pairs + "\n";
        }
    }
    return out;
}

// Drums on MIDI channel 10, from MIDI time 0 at the top of bar 1.
std::vector<uint8_t> MidiChart(const Level& level) {
    constexpr int kQuarter = 480;
    // The file has two tracks, tempos first and notes second. Hits are collected while the tempos
    // are written and go out only after the second Track call.
    engine::MidiWriter midi(1, kQuarter);
    midi.Track();
    // Meta event 0x03 is the track name in a standard MIDI file.
    midi.Meta(0, 0x03, engine::midibytes::Text("Drums"));
    struct Hit {
        uint32_t tick;
        int note;
        int velocity;
    };
    std::vector<Hit> hits;
    uint32_t barTick = 0;
    for (size_t i = 0; i < level.bars.size(); ++i) {
        const Bar& bar = level.bars[i];
        // MIDI states a tempo as microseconds per quarter note: 128 gives 468750.
        if (bar.bpm > 0) midi.Tempo(barTick, static_cast<uint32_t>(std::lround(60'000'000.0 / bar.bpm)));
        // Ticks count note values and not time, so a tempo change does not alter them. A whole bar
        // is always 4 * 480 = 1920.
        const auto barTicks = static_cast<uint32_t>(std::lround(4 * kQuarter * bar.length));
        for (const auto& [letter, grid] : bar.drums) {
            const Drum* drum = DrumOf(letter);
            if (!drum) continue;
            for (size_t k = 0; k < grid.size(); ++k) {
                if (grid[k] != 'x') continue;
                // Multiplying before dividing keeps the position exact: cell 6 of 16 falls on 1920
                // * 6 / 16 = 720, and a triplet cell would be 160 ticks.
                const auto tick = barTick + static_cast<uint32_t>(barTicks * k / grid.size());
                hits.push_back({tick, drum->gmNote, letter == 'K' || letter == 'C' ? 112 : 96});
            }
        }
        barTick += barTicks;
    }
    // Each hit sounds for a sixteenth; events go out in time order, offs before ons at one tick.
    struct Event {
        uint32_t tick;
        bool on;
        int note;
        int velocity;
    };
    std::vector<Event> events;
    for (const Hit& h : hits) {
        events.push_back({h.tick, true, h.note, h.velocity});
        // 480 / 4 = 120 ticks is exactly one cell of a sixteen-cell grid, so the end of a hit can
        // meet the start of the next one.
        events.push_back({h.tick + kQuarter / 4, false, h.note, 0});
    }
    // Two snares on cells 8 and 9 start at 960 and 1080, and the first also ends at 1080. Were
    // that end sent after the second start, it would cut the new hit short. The stable sort keeps
    // the collected order for other ties.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    midi.Track();
    midi.Meta(0, 0x03, engine::midibytes::Text("Kit"));
    for (const Event& e : events) {
        if (e.on) {
            // Channels count from 1 here, while those given to FluidSynth in Backing::Render count
            // from 0.
            midi.NoteOn(e.tick, 10, e.note, e.velocity);
        } else {
            midi.NoteOff(e.tick, 10, e.note);
        }
    }
    return midi.Build();
}

// A DTX chart names its music itself as sample 01. A MIDI chart has no such entry, so its music is
// named here with #BGM.
std::string SetDef(const Song& song) {
    std::string out = std::string("#TITLE ") + song.title + "\n#PREVIEW pre.ogg\n";
    if (song.midi) out += "#BGM bgm.ogg\n";
    for (size_t i = 0; i < song.levels.size(); ++i) {
        // Levels are numbered from 1 in the order of the song's list, so the first becomes
        // #L1LABEL and #L1FILE.
        const std::string n = std::to_string(i + 1);
        out += "#L" + n + "LABEL " + song.levels[i].label + "\n#L" + n + "FILE " + song.levels[i].file + "\n";
    }
    return out;
}

// --- Background music ---------------------------------------------------------------------------

struct Note {
    // Times are seconds from the top of bar 1, already worked out from tempo and bar length, so
    // Render needs to know nothing of bars.
    double start_s;
    double length_s;
    int channel;
    int note;
    int velocity;
};

// The band: bass on channel 0, chords on 1, a pad on 2.
struct Band {
    // General MIDI program numbers counted from 0, as FluidSynth takes them; printed lists usually
    // count from 1.
    int bass;
    int keys;
    int pad;
};

Band BandOf(Style style) {
    switch (style) {
        case Style::Pop:
            return {33, 4, 48};
        case Style::Drive:
            return {38, 81, 90};
        case Style::Ballad:
            return {32, 0, 48};
        case Style::Shuffle:
            return {33, 17, 49};
        case Style::Electro:
            return {39, 80, 89};
    }
    // Each style returns above. This line gives the function a value on the remaining path and
    // should not be relied on for a new style.
    return {33, 0, 48};
}

// Turns chords into notes for three channels, using the same bars as the chart so both agree in
// time. Drums are left out, since they are what the chart itself holds.
std::vector<Note> Arrange(const Song& song, const std::vector<Bar>& bars) {
    const auto times = Timeline(bars);
    std::vector<Note> notes;
    for (size_t b = 0; b < bars.size(); ++b) {
        const Bar& bar = bars[b];
        const BarTime& t = times[b];
        const double beat = 60.0 / t.bpm;
        const bool last = b + 1 == bars.size();
        const size_t count = bar.chords.size();
        for (size_t c = 0; c < count; ++c) {
            const Chord& chord = bar.chords[c];
            // The chords share the bar evenly. In bar 7 of the first song, which starts at 15
            // seconds and lasts 2.5, the second chord begins at 16.25.
            const double from = t.start_s + t.length_s * static_cast<double>(c) / static_cast<double>(count);
            const double span = t.length_s / static_cast<double>(count);
            // The last bar uses fixed lengths in beats and skips the style's figure. Bass, keys
            // and pad stop one after another, at 3, 3.5 and 4 beats.
            if (last) {
                // The final chord rings out with the last crash.
                notes.push_back({from, beat * 3, 0, chord.root, 100});
                for (int tone : chord.tones) notes.push_back({from, beat * 3.5, 1, chord.root + tone, 80});
                for (int tone : chord.tones) notes.push_back({from, beat * 4, 2, chord.root + tone + 12, 55});
                continue;
            }
            // Pad: the chord held.
            for (int tone : chord.tones) notes.push_back({from, span * 0.98, 2, chord.root + tone + 12, 48});
            // Rounding absorbs floating-point error: a three-quarter bar gives 3 beats, half a
            // four-beat bar gives 2. The minimum of 1 keeps a very short chord audible.
            const int beats = std::max(1, static_cast<int>(std::lround(span / beat)));
            switch (song.style) {
                case Style::Pop:
                case Style::Ballad:
                    // One bass note and one chord on each beat. The bass alternates between root
                    // and fifth, 7 semitones up, and the first beat of each chord is louder.
                    for (int k = 0; k < beats; ++k) {
                        const double at = from + k * beat;
                        notes.push_back(
                            {at, beat * 0.9, 0, chord.root + (k % 2 == 1 ? 7 : 0), k == 0 ? 104 : 88});
                        for (int tone : chord.tones)
                            notes.push_back({at, beat * 0.8, 1, chord.root + tone, 70});
                    }
                    break;
                case Style::Drive:
                    // Works in eighths. The bass jumps an octave on every fourth one, and the keys
                    // cycle through the chord tones one at a time: a triad over eight eighths
                    // plays 12, 16, 19, 12, 16, 19, 12, 16.
                    for (int k = 0; k < beats * 2; ++k) {
                        const double at = from + k * beat / 2;
                        notes.push_back({at, beat * 0.45, 0, chord.root + (k % 4 == 3 ? 12 : 0), 100});
                        const int tone = chord.tones[static_cast<size_t>(k) % chord.tones.size()];
                        notes.push_back({at, beat * 0.45, 1, chord.root + tone + 12, 62});
                    }
                    break;
                case Style::Shuffle: {
                    // A walking bass on the long-short triplet feel.
                    const int walk[] = {0, 4, 7, 9, 10, 9, 7, 4};
                    for (int k = 0; k < beats; ++k) {
                        const double at = from + k * beat;
                        notes.push_back({at, beat * 0.6, 0, chord.root + walk[k * 2 % 8], 100});
                        notes.push_back(
                            {at + beat * 2 / 3, beat * 0.3, 0, chord.root + walk[(k * 2 + 1) % 8], 84});
                        // Chords sound only on the second and fourth beat, together with the snare
                        // and the pedal hi-hat of the shuffle pattern.
                        if (k % 2 == 1) {
                            for (int tone : chord.tones)
                                notes.push_back({at, beat * 0.5, 1, chord.root + tone, 72});
                        }
                    }
                    break;
                }
                case Style::Electro:
                    for (int k = 0; k < beats * 2; ++k) {
                        const double at = from + k * beat / 2;
                        // The bass plays only between the beats, leaving the beats themselves to
                        // the kick. The chord stabs below fall on beats two and four, with the
                        // snare.
                        if (k % 2 == 1) notes.push_back({at, beat * 0.4, 0, chord.root, 108});
                        if (k % 4 == 2) {
                            for (int tone : chord.tones)
                                notes.push_back({at, beat * 0.3, 1, chord.root + tone + 12, 66});
                        }
                    }
                    break;
            }
        }
    }
    return notes;
}

// Owns the FluidSynth settings and synth and renders without an audio device, by asking the synth
// for samples as fast as they can be made. One object serves all songs in turn.
class Backing {
public:
    // A failure to load is only recorded, so the caller must check Ready() before calling Render,
    // which uses the synth without a test. Settings come before the synth because it reads them
    // when it is created.
    explicit Backing(const fs::path& soundFont) {
        m_Settings = new_fluid_settings();
        fluid_settings_setnum(m_Settings, "synth.sample-rate", kRate);
        fluid_settings_setnum(m_Settings, "synth.gain", 0.6);
        fluid_settings_setint(m_Settings, "synth.cpu-cores", 1);
        m_Synth = new_fluid_synth(m_Settings);
        // The last argument makes the channels pick their presets again from the newly loaded
        // SoundFont.
        m_Ready = m_Synth && fluid_synth_sfload(m_Synth, soundFont.c_str(), 1) != FLUID_FAILED;
    }
    ~Backing() {
        // The synth goes first because it uses the settings for as long as it exists.
        if (m_Synth) delete_fluid_synth(m_Synth);
        if (m_Settings) delete_fluid_settings(m_Settings);
    }
    // A copy would hold the same two handles and free them a second time.
    Backing(const Backing&) = delete;
    Backing& operator=(const Backing&) = delete;
    bool Ready() const { return m_Ready; }

    // Stereo, interleaved, from time 0 to `length_s`.
    std::vector<float> Render(const Band& band, std::vector<Note> notes, double length_s) {
        // Ends whatever the previous song left sounding. It also resets the channels, so the
        // programs have to be chosen after it.
        fluid_synth_system_reset(m_Synth);
        fluid_synth_program_change(m_Synth, 0, band.bass);
        fluid_synth_program_change(m_Synth, 1, band.keys);
        fluid_synth_program_change(m_Synth, 2, band.pad);
        struct Event {
            long frame;
            bool on;
            int channel, note, velocity;
        };
        std::vector<Event> events;
        for (const Note& n : notes) {
            events.push_back({std::lround(n.start_s * kRate), true, n.channel, n.note, n.velocity});
            events.push_back({std::lround((n.start_s + n.length_s) * kRate), false, n.channel, n.note, 0});
        }
        // Ends come before starts at one frame, for the same reason as in MidiChart: a repeated
        // note must not be stopped by the end of the one before.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
        });
        const long total = std::lround(length_s * kRate);
        std::vector<float> out(static_cast<size_t>(total) * 2, 0.0f);
        long frame = 0;
        size_t next = 0;
        // Each pass sends the events that are due, then renders up to the next event, the end or
        // 256 frames, whichever is nearest. Notes therefore start on their exact frame and not on
        // a block border.
        while (frame < total) {
            while (next < events.size() && events[next].frame <= frame) {
                const Event& e = events[next++];
                if (e.on) {
                    fluid_synth_noteon(m_Synth, e.channel, e.note, e.velocity);
                } else {
                    fluid_synth_noteoff(m_Synth, e.channel, e.note);
                }
            }
            long until = total;
            if (next < events.size()) until = std::min(until, events[next].frame);
            // With the next event at frame 22050 this makes 86 blocks of 256 and one of 34. Since
            // all due events are already sent, `until` lies beyond `frame` and the loop always
            // advances.
            const int n = static_cast<int>(std::min<long>(until - frame, 256));
            const auto at = static_cast<size_t>(frame) * 2;
            // Left and right go into the same buffer, one float apart and each with a step of 2,
            // which interleaves them directly.
            fluid_synth_write_float(m_Synth, std::max(n, 1), out.data(), static_cast<int>(at), 2, out.data(),
                                    static_cast<int>(at) + 1, 2);
            frame += std::max(n, 1);
        }
        // Peaks at 0.8, whatever the SoundFont's levels.
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        // Silence has a peak of 0 and is left alone, since scaling it would divide by zero. A peak
        // of 0.4 doubles every sample.
        if (peak > 0) {
            for (float& v : out) v *= 0.8f / peak;
        }
        return out;
    }

private:
    fluid_settings_t* m_Settings = nullptr;
    fluid_synth_t* m_Synth = nullptr;
    bool m_Ready = false;
};

// Takes the opening of the music, or all of it when it is shorter than the preview length. Empty
// music gives an empty preview.
std::vector<float> Preview(const std::vector<float>& music) {
    const size_t frames = std::min(music.size() / 2, static_cast<size_t>(kPreview_s * kRate));
    std::vector<float> out(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(frames * 2));
    // The fade covers the last second, or the whole excerpt if that is shorter.
    const size_t fade = std::min(frames, static_cast<size_t>(kRate));
    for (size_t i = 0; i < fade; ++i) {
        const float gain = static_cast<float>(i) / static_cast<float>(fade);
        // Runs backwards from the end: the last frame gets gain 0, and the gain rises towards 1
        // for earlier frames. Both channels take the same gain.
        out[(frames - 1 - i) * 2] *= gain;
        out[(frames - 1 - i) * 2 + 1] *= gain;
    }
    return out;
}

// Overwrites, so a repeated build refreshes the file. The error code form turns a failed copy into
// a message and false instead of an exception.
bool CopyInto(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) std::cerr << "make_demo_songs: cannot copy " << from << ": " << ec.message() << "\n";
    return !ec;
}

// Fills one song folder and stops at the first failure. What it leaves there is also what
// MakePackage later archives.
bool MakeSong(Backing& synth, const Song& song, const fs::path& drums, const Media& media,
              const fs::path& folder) {
    fs::create_directories(folder);
    if (song.movie && !CopyInto(media.movie, folder / song.movie)) return false;
    if (song.picture && !CopyInto(media.picture, folder / song.picture)) return false;
    for (const Level& level : song.levels) {
        if (song.midi) {
            const auto bytes = MidiChart(level);
            if (!WriteText(folder / level.file, std::string(bytes.begin(), bytes.end()))) return false;
        } else if (!WriteText(folder / level.file, DtxChart(song, level))) {
            return false;
        }
    }
    if (!WriteText(folder / "set.def", SetDef(song))) return false;
    // The samples are named by the #WAV lines of a DTX chart. A MIDI chart refers to no files, so
    // its folder needs none.
    if (!song.midi) {
        for (const Drum& d : kKit) {
            std::error_code ec;
            fs::copy_file(drums / d.defaultSound, folder / d.file, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                std::cerr << "make_demo_songs: cannot copy " << drums / d.defaultSound << ": " << ec.message()
                          << "\n";
                return false;
            }
        }
    }
    // The music follows the first level's bars; every level of a song shares its form.
    const auto& bars = song.levels.front().bars;
    const auto times = Timeline(bars);
    // For the first song the last bar starts at 17.5 seconds, so the music is 17.5 + 2.5 + 3 = 23
    // seconds long.
    const double length = times.back().start_s + times.back().length_s + kTail_s;
    const auto music = synth.Render(BandOf(song.style), Arrange(song, bars), length);
    // The preview is cut from the music already rendered, so the two match and the synth runs once
    // per song.
    return WriteStereo(folder / "bgm.ogg", music) && WriteStereo(folder / "pre.ogg", Preview(music));
}

// --- Packages -----------------------------------------------------------------------------------

// UTF-8 to GBK, for names stored the way the server's archives store them.
std::string ToGbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GBK converter");
    // A GBK character takes at most two bytes and a UTF-8 one at least one, so twice the input is
    // always enough and one call can convert everything.
    std::string out(utf8.size() * 2 + 4, '\0');
    // iconv takes a non-const pointer but only reads the input through it.
    char* src = const_cast<char*>(utf8.data());
    size_t srcLeft = utf8.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Closed before the result is checked, so the converter is released on the failure path as
    // well.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) throw std::runtime_error("cannot write " + utf8 + " as GBK");
    // Cuts off the unused part of the buffer: 中文曲包 is 12 bytes in UTF-8 and 8 in GBK.
    out.resize(out.size() - dstLeft);
    return out;
}

struct Package {
    const char* file;    // the archive's name in DemoPackages
    const char* folder;  // the package folder the archive holds its files under
    // The first path is relative to the demo folder. The second is UTF-8 whatever the archive's
    // encoding, since MakePackage converts it.
    std::vector<std::pair<const char*, const char*>> songs;  // demo song folder -> song folder in the package
    bool gbk = false;
    bool locked = false;
};

// The packages the local server's default settings list (src/server/ServerSettings.cpp).
std::vector<Package> Packages() {
    return {
        {"demo-pack.zip", "demo-pack", {{"morning-groove", "morning-groove"}, {"neon-rush", "neon-rush"}}},
        {"中文曲包.zip", "中文曲包", {{"demo-box/midnight-blues", "午夜蓝调"}}, true},
        {"locked-pack.zip", "locked-pack", {{"shifting-road", "shifting-road"}}, false, true},
    };
}

// Needs the song folders finished, as it packs whatever files they hold. The password is used only
// by a locked package.
bool MakePackage(const Package& package, const fs::path& demo, const fs::path& out,
                 const std::string& password) {
    const fs::path file = out / package.file;
    fs::create_directories(out);
    fs::remove(file);
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        std::cerr << "make_demo_songs: cannot create " << file << "\n";
        return false;
    }
    // Converts a whole path at once. The slashes are ASCII and come through GBK unchanged.
    const auto name = [&](const std::string& utf8) { return package.gbk ? ToGbk(utf8) : utf8; };
    // With the CP437 flag libzip does not mark the names as UTF-8, so the GBK bytes stand in the
    // archive without a label and the reader has to work out the encoding.
    const zip_flags_t encoding = package.gbk ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
    bool ok = zip_dir_add(archive, name(std::string(package.folder)).c_str(), encoding) >= 0;
    for (const auto& [from, to] : package.songs) {
        const std::string songFolder = std::string(package.folder) + "/" + to;
        ok = ok && zip_dir_add(archive, name(songFolder).c_str(), encoding) >= 0;
        std::vector<fs::path> files;
        // Takes the files directly in the song folder and does not descend into subfolders.
        for (const auto& entry : fs::directory_iterator(demo / from)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        // Directory order is unspecified; sorting gives the entries the same order on every
        // machine.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            // Start 0 and length -1 mean the whole file. libzip reads it only when the archive is
            // closed, so the file has to stay in place until then.
            zip_source_t* source = zip_source_file(archive, f.c_str(), 0, -1);
            const std::string entryName = name(songFolder + "/" + f.filename().string());
            const zip_int64_t index =
                source ? zip_file_add(archive, entryName.c_str(), source, encoding) : -1;
            // On success the archive owns the source and frees it. After a failed add it still
            // belongs to this code.
            if (index < 0) {
                if (source) zip_source_free(source);
                ok = false;
                break;
            }
            if (package.locked) {
                // Encryption is set entry by entry, so each file of a locked package needs this
                // call. The folder entries hold no data and are left plain.
                ok = ok && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                   ZIP_EM_TRAD_PKWARE, password.c_str()) == 0;
            }
        }
    }
    if (!ok) {
        // The error text belongs to the archive, so it is read before the archive is discarded.
        std::cerr << "make_demo_songs: cannot fill " << file << ": " << zip_strerror(archive) << "\n";
        zip_discard(archive);
        return false;
    }
    // The files are compressed and written here, so most read and disk errors appear only now.
    // After a failed close the archive is still open and has to be discarded.
    if (zip_close(archive) != 0) {
        std::cerr << "make_demo_songs: cannot write " << file << ": " << zip_strerror(archive) << "\n";
        zip_discard(archive);
        return false;
    }
    return true;
}

void Usage() {
    std::cerr << "usage: chipfall-make-demo-songs --soundfont FILE.sf2 --drums DRUM_SOUNDS --movie FILE.mp4\n"
                 "                                --picture FILE --password TEXT --out DATA_FOLDER\n"
                 "  writes DATA_FOLDER/DemoSongs and DATA_FOLDER/DemoPackages; DRUM_SOUNDS is the default\n"
                 "  drum set (DefaultSound/Drum1); the movie and the picture are the backgrounds of two\n"
                 "  songs; TEXT is the package password of the build settings\n";
}

}  // namespace

// Exit code 2 means a wrong command line, 1 a failure while making the files. The order is fixed:
// songs, then the box description, then the packages built from the finished songs.
int main(int argc, char** argv) {
    fs::path soundFont, drums, out;
    Media media;
    std::string password;
    // Arguments come in pairs of flag and value. A single flag left at the end is not read here,
    // but makes argc even, which the check below catches.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--soundfont") {
            soundFont = argv[i + 1];
        } else if (flag == "--drums") {
            drums = argv[i + 1];
        } else if (flag == "--out") {
            out = argv[i + 1];
        } else if (flag == "--movie") {
            media.movie = argv[i + 1];
        } else if (flag == "--picture") {
            media.picture = argv[i + 1];
        } else if (flag == "--password") {
            password = argv[i + 1];
        } else {
            Usage();
            return 2;
        }
    }
    // All six values are required. The program name and six pairs make 13 arguments, so a complete
    // command line has an odd count.
    if (soundFont.empty() || drums.empty() || out.empty() || media.movie.empty() || media.picture.empty() ||
        password.empty() || argc % 2 == 0) {
        Usage();
        return 2;
    }
    // A null handler silences a level. Warnings, information and debug output are dropped before
    // the synth is created, while errors still print.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    // Catches what the helpers do not report themselves: filesystem calls without an error code
    // and failed GBK conversions.
    try {
        Backing synth(soundFont);
        if (!synth.Ready()) {
            std::cerr << "make_demo_songs: cannot load the SoundFont " << soundFont << "\n";
            return 1;
        }
        const fs::path demo = out / "DemoSongs";
        for (const Song& song : Songs()) {
            if (!MakeSong(synth, song, drums, media, demo / song.folder)) return 1;
        }
        // Describes the folder that holds two of the songs made above, so they appear as one box.
        if (!WriteText(demo / "demo-box/box.def", "#TITLE 演示合集 Demo Box\n#LEVEL 2\n")) return 1;
        for (const Package& package : Packages()) {
            if (!MakePackage(package, demo, out / "DemoPackages", password)) return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_demo_songs: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
