// The standard MIDI file reader: events and times of good files, the refusal of malformed ones,
// and the exact tempo. Files are built from the test MIDI writer's byte pieces: no binary fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/midi/MidiFile.h"
#include "support/MidiWriter.h"

namespace {

using engine::MidiStatus;
using namespace testsupport::midibytes;

// Hands byte sequences built in memory to engine::ReadMidiFile and compares the result with
// literal expectations. Events reduces a track to Note values, whose defaulted equality and stream
// operator let a whole track be compared in one expectation and printed when it differs. The table
// tests pair input bytes with the expected outcome and a reason that names the row on failure.
// Good files are checked for ok before their tracks are looked at; refused ones must carry a
// message and leave no tracks behind. Tempo events go through the reader first, then to
// MidiTempoBpm.
struct Note {
    std::int64_t tick;
    MidiStatus status;
    int channel;
    int note;
    int velocity;
    bool operator==(const Note&) const = default;
};

// std::hex stays set on the stream, so std::dec has to follow the status; without it channel 10
// would print as "a".
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << n.tick << ", " << std::hex << static_cast<int>(n.status) << std::dec << ", ch "
              << n.channel << ", " << n.note << ", " << n.velocity << "}";
}

// The events of one track, meta events reduced to their tick and kind.
std::vector<Note> Events(const engine::MidiTrack& track) {
    // A meta event has no note, so its metaType takes the note slot, with channel and velocity 0:
    // a track name at tick 960 becomes {960, Meta, 0, 0x03, 0}. Its payload is dropped here, so a
    // test that cares about it must read metaData itself.
    std::vector<Note> out;
    for (const auto& e : track.events) {
        out.push_back(e.status == MidiStatus::Meta ? Note{e.tick, e.status, 0, e.metaType, 0}
                                                   : Note{e.tick, e.status, e.channel, e.note, e.velocity});
    }
    return out;
}

constexpr MidiStatus kOn = MidiStatus::NoteOn;
constexpr MidiStatus kOff = MidiStatus::NoteOff;
constexpr MidiStatus kMeta = MidiStatus::Meta;

}  // namespace

TEST(MidiFile, ReadsHeaderAndTracksInFileOrder) {
    // The writer takes deltas, the reader reports ticks from the start of the track: deltas 0, 240
    // and 240 come back as 0, 240 and 480. The low half of a status byte is the channel counted
    // from 0, so 0x99 is expected as channel 10 and 0x90 as channel 1.
    const Bytes bytes = Smf({
        Cat({Tempo(400000), Meta(960, 0x03, Text("Drums")), EndOfTrack()}),
        Cat({Ev(0, {0x99, 36, 100}), Ev(240, {0x89, 36, 64}), Ev(240, {0x90, 60, 90}), EndOfTrack()}),
    });
    const auto result = engine::ReadMidiFile(bytes);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.file.format, 1);
    EXPECT_EQ(result.file.ticksPerQuarter, 480);
    // Must stop the test on failure, since the lines below index both tracks.
    ASSERT_EQ(result.file.tracks.size(), 2u);

    const auto& tempoTrack = result.file.tracks[0].events;
    ASSERT_EQ(tempoTrack.size(), 3u);
    EXPECT_EQ(tempoTrack[0].metaType, 0x51);
    // The payload is a big-endian 24-bit number of microseconds per quarter note: 0x061A80 is
    // 400000.
    EXPECT_EQ(tempoTrack[0].metaData, (Bytes{0x06, 0x1A, 0x80}));
    EXPECT_EQ(tempoTrack[1].tick, 960);
    EXPECT_EQ(tempoTrack[1].metaData, Text("Drums"));
    // The end-of-track event stays in the list, at the tick the track had reached.
    EXPECT_EQ(Events(result.file.tracks[0]), (std::vector<Note>{
                                                 {0, kMeta, 0, 0x51, 0},
                                                 {960, kMeta, 0, 0x03, 0},
                                                 {960, kMeta, 0, 0x2F, 0},
                                             }));
    EXPECT_EQ(Events(result.file.tracks[1]), (std::vector<Note>{
                                                 {0, kOn, 10, 36, 100},
                                                 {240, kOff, 10, 36, 64},
                                                 {480, kOn, 1, 60, 90},
                                                 {480, kMeta, 0, 0x2F, 0},
                                             }));
}

TEST(MidiFile, DecodesTheEventsOfATrack) {
    // 0x0FFFFFFF is the largest delta that four bytes of seven bits can hold. Sixteen of them make
    // 4294967280, still 16 short of 2^32, so it takes the seventeenth, on the final note, to pass
    // 32 bits.
    Bytes longDeltas = Ev(0x0FFFFFFF, {0xC0, 1});  // skipped program changes carry the time
    // These events are a lone data byte and lean on the running status 0xC0 set by the first one.
    for (int i = 0; i < 15; ++i) longDeltas = Cat({longDeltas, Ev(0x0FFFFFFF, {1})});
    // Velocity 0 makes this a note-off, which is why the row below expects kOff.
    longDeltas = Cat({longDeltas, Ev(0x0FFFFFFF, {0x90, 1, 0})});
    struct Case {
        Bytes body;
        std::vector<Note> events;
        const char* why;
    };
    // Skipped events vanish from the list but still move time on. In the control row six deltas of
    // 1 put the one note at tick 6; in the SysEx row two skipped events of 5 ticks each put the
    // text event at 15. The last note there has no status byte and must still find the 0x90 from
    // before the SysEx.
    const Case cases[] = {
        {Cat({Ev(0, {0x90, 60, 100}), Ev(10, {62, 101}), Ev(10, {60, 0})}),
         {{0, kOn, 1, 60, 100}, {10, kOn, 1, 62, 101}, {20, kOff, 1, 60, 0}},
         "running status, and a note-on with velocity 0 is a note-off"},
        {Cat({Ev(0, {0x9F, 1, 2}), Ev(0, {0x80, 3, 4}), Ev(0, {0x8F, 127, 127})}),
         {{0, kOn, 16, 1, 2}, {0, kOff, 1, 3, 4}, {0, kOff, 16, 127, 127}},
         "channels count from 1 to 16"},
        {Cat({Ev(0, {0xB0, 7, 100}), Ev(1, {0xC9, 5}), Ev(1, {6}), Ev(1, {0xD0, 9}), Ev(1, {0xE0, 0, 64}),
              Ev(1, {0xA0, 60, 1}), Ev(1, {0x90, 61, 2})}),
         {{6, kOn, 1, 61, 2}},
         "control, program, pressure, bend and aftertouch are skipped, with their own running status"},
        {Cat({Ev(0, {0x90, 60, 1}), Ev(5, {0xF0, 0x03, 0x7E, 0x00, 0xF7}), Ev(5, {0xF7, 0x02, 0x01, 0x02}),
              Meta(5, 0x01, Text("hi")), Ev(5, {60, 0})}),
         {{0, kOn, 1, 60, 1}, {15, kMeta, 0, 0x01, 0}, {20, kOff, 1, 60, 0}},
         "SysEx is skipped, and running status carries over SysEx and meta events"},
        {longDeltas, {{0x0FFFFFFFLL * 17, kOff, 1, 1, 0}}, "four-byte deltas add up past 32 bits"},
        {Cat({Ev(3, {0x90, 1, 1}), EndOfTrack(), Bytes{0x00, 0x90, 2, 2, 0xFF}}),
         {{3, kOn, 1, 1, 1}, {3, kMeta, 0, 0x2F, 0}},
         "what follows the end of the track in its chunk is ignored"},
        {Cat({Ev(3, {0x90, 1, 1})}), {{3, kOn, 1, 1, 1}}, "a track may end without an end-of-track event"},
        {{}, {}, "an empty track"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto result = engine::ReadMidiFile(Smf({c.body}));
        // ASSERT leaves the whole test, not just this row, so later rows go unchecked after a
        // refusal.
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.file.tracks.size(), 1u);
        EXPECT_EQ(Events(result.file.tracks[0]), c.events);
    }
}

TEST(MidiFile, ReadsTheLayoutsOfTheFile) {
    // The rows all reuse this one track, which lets a single expected note serve for whichever
    // layout surrounds it.
    const Bytes track = Chunk("MTrk", Ev(7, {0x90, 1, 1}));
    // Eight bytes of header data instead of six. A reader that moved on by a fixed 6 would take
    // the two 9s for the start of the next chunk.
    const Bytes extraHeader =
        Chunk("MThd", Cat({BigEndian(0, 2), BigEndian(1, 2), BigEndian(96, 2), {9, 9}}));
    struct Case {
        Bytes bytes;
        int format;
        int division;
        std::size_t tracks;
        const char* why;
    };
    // The declared track count covers MTrk chunks alone: the row with unknown chunks declares 2
    // and has four chunks after its header. 0x7FFF is the largest division whose top bit is clear;
    // with that bit set the field means SMPTE time.
    const Case cases[] = {
        {Cat({Header(0, 1, 96), track}), 0, 96, 1, "format 0"},
        {Cat({Header(2, 2, 96), track, track}), 2, 96, 2, "format 2 is read like format 1"},
        {Cat({Header(1, 2, 0x7FFF), Chunk("XFIH", {1, 2, 3}), track, Chunk("junk", {}), track}), 1, 0x7FFF, 2,
         "unknown chunks are skipped"},
        {Cat({extraHeader, track}), 0, 96, 1, "a longer MThd keeps its extra bytes to itself"},
        {Cat({Header(1, 1, 96), track, Text("trailing bytes")}), 1, 96, 1,
         "bytes after the declared tracks are not read"},
        {Header(1, 0, 96), 1, 96, 0, "no tracks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto result = engine::ReadMidiFile(c.bytes);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.file.format, c.format);
        EXPECT_EQ(result.file.ticksPerQuarter, c.division);
        ASSERT_EQ(result.file.tracks.size(), c.tracks);
        for (const auto& t : result.file.tracks) EXPECT_EQ(Events(t), (std::vector<Note>{{7, kOn, 1, 1, 1}}));
    }
}

TEST(MidiFile, RefusesMalformedFilesWithAMessage) {
    // The offsets in the messages follow from this header: 4 bytes of type, 4 of length and 6 of
    // data make 14, so the track chunk starts at byte 14 and its body at byte 22.
    const Bytes header = Header(1, 1, 480);
    // Put after a chunk that ends too early, it catches a reader that checks against the file's
    // end instead of the chunk's. After a lone 0x81, the "M" of this chunk (0x4D, top bit clear)
    // would complete the delta and hide the cut.
    const Bytes next = Chunk("MTrk", EndOfTrack());  // bytes past a short chunk that must not be read
    struct Case {
        Bytes bytes;
        std::string message;
        const char* why;
    };
    // A third argument to Chunk is the length it claims, whatever the body holds. The messages
    // point at the start of a bad number but at the missing byte of a cut event: the meta length
    // after 0x00 0xFF 0x01 begins at byte 25, and the note 0x00 0x90 60 lacks its velocity, also
    // at byte 25. Unprintable characters of a chunk type appear as "?" in the message.
    const Case cases[] = {
        {{}, "does not start with an MThd chunk", "an empty file"},
        {Cat({Text("RIFF"), BigEndian(6, 4), header}), "does not start with an MThd chunk", "no MThd first"},
        {Text(std::string_view("MThd\0\0", 6)), "truncated in the MThd chunk header", "a cut chunk header"},
        {Chunk("MThd", {0, 1, 0, 1, 1}), "MThd chunk length 5 is shorter than 6", "a short MThd"},
        {Chunk("MThd", {0, 1, 0, 1, 1, 0xE0}, 7), "MThd chunk length 7 runs past the end", "MThd too long"},
        {Header(3, 0, 480), "unsupported MIDI file format 3", "format 3"},
        {Header(1, 0, 0), "0 ticks per quarter note", "zero division"},
        {Header(1, 0, 0xE728), "SMPTE time division is not supported", "SMPTE division"},
        {Header(1, 2, 480), "the file ends after 0 of 2 tracks", "no tracks where two are declared"},
        {Cat({Header(1, 2, 480), next}), "the file ends after 1 of 2 tracks", "one track of two"},
        {Cat({header, Text("MTr")}), "truncated in a chunk header at byte 14", "a cut track header"},
        {Cat({header, Chunk("MTrk", EndOfTrack(), 5)}), "chunk \"MTrk\" at byte 14 claims 5 bytes but only 4",
         "a chunk longer than the file"},
        {Cat({header, Chunk("\x01zz\xff", {}, 99)}), "chunk \"?zz?\" at byte 14 claims 99",
         "so is an unknown one"},
        {Cat({header, Chunk("MTrk", {0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 1, 1})}),
         "variable-length number at byte 22 is longer than 4 bytes", "a five-byte delta"},
        {Cat({header, Chunk("MTrk", Cat({{0x00, 0xFF, 0x01}, {0x80, 0x80, 0x80, 0x80, 0x01}}))}),
         "variable-length number at byte 25 is longer than 4 bytes", "a five-byte meta length"},
        {Cat({header, Chunk("MTrk", {0x81}), next}), "truncated in a variable-length number at byte 23",
         "a delta cut at the end of its chunk"},
        {Cat({header, Chunk("MTrk", {0x00, 0x90, 60}), next}), "truncated in track 1 at byte 25",
         "a note cut at the end of its chunk"},
        {Cat({header, Chunk("MTrk", {0x00}), next}), "truncated in track 1 at byte 23",
         "a delta with no event"},
        {Cat({header, Chunk("MTrk", {0x00, 0xFF, 0x01, 0x05, 'a', 'b'}), next}),
         "truncated in track 1 at byte 26", "a meta event longer than its chunk"},
        {Cat({header, Chunk("MTrk", {0x00, 0xF0, 0x7F, 0x00}), next}), "truncated in track 1 at byte 25",
         "a SysEx event longer than its chunk"},
        {Cat({header, Chunk("MTrk", {0x00, 0x3C, 0x40})}), "track 1: data byte 0x3C at byte 23 has no status",
         "running status with nothing to run on"},
        {Cat({header, Chunk("MTrk", {0x00, 0xF8})}), "track 1: status 0xF8 at byte 23 is not allowed",
         "a real-time message"},
        {Cat({header, Chunk("MTrk", {0x00, 0x90, 0x3C, 0x90})}), "data byte with the top bit set",
         "a status where a data byte belongs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto result = engine::ReadMidiFile(c.bytes);
        EXPECT_FALSE(result.ok);
        // The row's text may be a fragment, so it is searched for anywhere in the error.
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
        // With a start position of 0, rfind can match at the very beginning and nowhere else,
        // which makes this a prefix test.
        EXPECT_EQ(result.error.rfind("MIDI file: ", 0), 0u) << result.error;
        // A refusal must not leave half a result: neither the division from a good header nor
        // tracks read before the fault.
        EXPECT_EQ(result.file.ticksPerQuarter, 0);
        EXPECT_TRUE(result.file.tracks.empty());
    }
}

TEST(MidiFile, RefusesEveryCutOfAGoodFile) {
    // Chosen so that the cuts land in varied places: inside a two-byte delta (0x3FFF is the
    // largest), a SysEx event, a note on running status and a meta payload.
    const Bytes bytes = Smf({
        Cat({Tempo(500000), EndOfTrack()}),
        Cat({Ev(0, {0x99, 36, 100}), Ev(0x3FFF, {0xF0, 0x01, 0xF7}), Ev(0, {38, 0}), EndOfTrack()}),
    });
    // If the whole file were refused, the refusals below would prove nothing about the cuts.
    ASSERT_TRUE(engine::ReadMidiFile(bytes).ok);
    // Goes from the empty file to one byte short. The header promises two tracks and the chunks
    // state their lengths, so any cut leaves something promised but absent.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        const auto result = engine::ReadMidiFile(std::span(bytes.data(), size));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_TRUE(result.file.tracks.empty());
    }
}

TEST(MidiFile, GivesTheExactTempoOfATempoEvent) {
    // Returns the track by value, because the result it comes from is gone when the lambda ends.
    // If the reader refused the file, at(0) throws rather than reading past an empty list.
    const auto read = [](const Bytes& track) { return engine::ReadMidiFile(Smf({track})).file.tracks.at(0); };
    struct Case {
        Bytes track;
        std::optional<double> bpm;
        const char* why;
    };
    // Tempo is 60,000,000 divided by the microseconds per quarter note: 60,000,000 / 234375 = 256.
    // Kept in 8 bits, 256 would turn into 0 and 300 into 44. The 0x58 row carries the bytes of
    // 500000, a fine tempo of 120, so the event's type has to be checked as well as its length.
    const Case cases[] = {
        {Tempo(500000), 120.0, "the default tempo"},
        {Tempo(400000), 150.0, "150 beats per minute"},
        {Tempo(234375), 256.0, "256 stays 256, not its low 8 bits"},
        {Tempo(200000), 300.0, "300 stays 300"},
        {Tempo(7), 60'000'000.0 / 7, "a fraction is kept"},
        {Tempo(0xFFFFFF), 60'000'000.0 / 0xFFFFFF, "the slowest tempo"},
        {Tempo(0), std::nullopt, "a tempo of zero microseconds has no tempo"},
        {Meta(0, 0x51, {0x07, 0xA1}), std::nullopt, "a tempo event of two bytes"},
        {Meta(0, 0x58, {0x07, 0xA1, 0x20}), std::nullopt, "another meta event"},
        {Ev(0, {0x90, 0x07, 0x51}), std::nullopt, "a note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto track = read(c.track);
        ASSERT_EQ(track.events.size(), 1u);
        // Compared without tolerance: the expected value is the same double division, and an
        // absent tempo must be nullopt, not 0.
        EXPECT_EQ(engine::MidiTempoBpm(track.events[0]), c.bpm);
    }
}
