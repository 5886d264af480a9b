// The BLE-MIDI packet parser: message kinds, running status within and across packets, unfinished
// messages, status bytes in the middle of a message, and system exclusive data that must never read as
// notes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input/BleMidiParser.h"

namespace {

// Turns "80 99" into the bytes 0x80 and 0x99. Spaces may stand anywhere, a single digit left at
// the end is dropped, and text that isn't hex makes stoi throw.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty string.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Gives the form used in the expected lists: "on" with 9, 38, 100 becomes "on(9,38,100)", and no
// values give "clock()".
std::string Call(const char* name, std::initializer_list<int> values) {
    std::string s = std::string(name) + "(";
    bool first = true;
    for (int v : values) {
        s += (first ? "" : ",") + std::to_string(v);
        first = false;
    }
    return s + ")";
}

// Writes every callback as "name(values)", and checks the sender on the way.
class RecordingListener : public OnMidiInputEventListener {
public:
    std::vector<std::string> calls;
    // Must equal the name the parser is built with, since Add compares the two on every callback.
    std::string sender = "Sender";

    void onMidiNoteOff(const std::string& s, int ch, int note, int vel) override {
        Add(s, "off", {ch, note, vel});
    }
    void onMidiNoteOn(const std::string& s, int ch, int note, int vel) override {
        Add(s, "on", {ch, note, vel});
    }
    void onMidiPolyphonicAftertouch(const std::string& s, int ch, int note, int p) override {
        Add(s, "poly", {ch, note, p});
    }
    void onMidiControlChange(const std::string& s, int ch, int f, int v) override {
        Add(s, "cc", {ch, f, v});
    }
    void onMidiProgramChange(const std::string& s, int ch, int p) override { Add(s, "prog", {ch, p}); }
    void onMidiChannelAftertouch(const std::string& s, int ch, int p) override { Add(s, "press", {ch, p}); }
    void onMidiPitchWheel(const std::string& s, int ch, int a) override { Add(s, "pitch", {ch, a}); }
    void onMidiTimeCodeQuarterFrame(const std::string& s, int t) override { Add(s, "mtc", {t}); }
    void onMidiSongSelect(const std::string& s, int song) override { Add(s, "song", {song}); }
    void onMidiSongPositionPointer(const std::string& s, int p) override { Add(s, "spp", {p}); }
    void onMidiTuneRequest(const std::string& s) override { Add(s, "tune", {}); }
    void onMidiTimingClock(const std::string& s) override { Add(s, "clock", {}); }
    void onMidiStart(const std::string& s) override { Add(s, "start", {}); }
    void onMidiContinue(const std::string& s) override { Add(s, "continue", {}); }
    void onMidiStop(const std::string& s) override { Add(s, "stop", {}); }
    void onMidiActiveSensing(const std::string& s) override { Add(s, "sensing", {}); }
    void onMidiReset(const std::string& s) override { Add(s, "reset", {}); }

private:
    void Add(const std::string& s, const char* name, std::initializer_list<int> values) {
        EXPECT_EQ(s, sender);
        calls.push_back(Call(name, values));
    }
};

// One parser takes all packets in turn, so running status and an unfinished system exclusive
// message carry over between them. A new parser for each call keeps the cases apart.
std::vector<std::string> ParseAll(const std::vector<std::string>& packets) {
    BleMidiParser parser("Sender");
    auto listener = std::make_shared<RecordingListener>();
    parser.setMidiInputEventListener(listener);
    for (const auto& p : packets) parser.Parse(Bytes(p));
    return listener->calls;
}

// The calls are the complete expected list, so an extra callback fails a case just as a missing
// one does.
struct Case {
    std::vector<std::string> packets;
    std::vector<std::string> calls;
    const char* why;
};

void Check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ParseAll(c.packets), c.calls);
    }
}

// In the first case 80 is the packet header and the next 80 the time stamp; 99 is a note-on for
// channel 9 counted from 0, 26 is note 38 and 64 velocity 100. In the pitch case the low seven
// bits come first: 00 40 is 0 + 64 x 128 = 8192.
TEST(BleMidiParser, DecodesThePacketExamples) {
    Check({
        {{"80 80 99 26 64"}, {"on(9,38,100)"}, "one note-on"},
        {{"80 80 99 26 64 81 26 00"},
         {"on(9,38,100)", "off(9,38,0)"},
         "velocity 0 by running status is a note-off"},
        {{"80 80 99 26 64 28 50"},
         {"on(9,38,100)", "on(9,40,80)"},
         "running status without a second time stamp"},
        {{"80 80 99 26 64", "80 81 30 40"},
         {"on(9,38,100)", "on(9,48,64)"},
         "running status kept for the next packet"},
        {{"80 80 90 3C"}, {}, "velocity missing: nothing"},
        {{"80 80 C5 07"}, {"prog(5,7)"}, "program change"},
        {{"80 80 C5 07 81 08 09"},
         {"prog(5,7)"},
         "running program change: 08 reads as a note, 09 gives nothing"},
        {{"80 80 F0 7E 7F 80 F7 81 99 3C 64"},
         {"on(9,60,100)"},
         "system exclusive skipped, then a time stamp"},
        {{"80 80 F8"}, {"clock()"}, "timing clock"},
        {{"80 80 E3 00 40"}, {"pitch(3,8192)"}, "pitch wheel centre"},
        {{"80"}, {}, "a one-byte packet"},
        {{"80 80 99 26 64", "99", "80 81 30 40"},
         {"on(9,38,100)", "on(9,48,64)"},
         "a one-byte packet keeps the state"},
    });
}

// Two-byte values are put together from seven bits each: position 05 01 is 5 + 1 x 128 = 133, and
// pitch 7F 7F is 127 + 127 x 128 = 16383. After F1 25 the bytes 26 40 give nothing, because a
// system message leaves no status for them to run on.
TEST(BleMidiParser, DecodesEveryMessageKind) {
    Check({
        {{"80 80 82 3C 40"}, {"off(2,60,64)"}, "note-off"},
        {{"80 80 A1 3C 20"}, {"poly(1,60,32)"}, "polyphonic aftertouch"},
        {{"80 80 B2 07 40"}, {"cc(2,7,64)"}, "control change"},
        {{"80 80 D4 30"}, {"press(4,48)"}, "channel aftertouch"},
        {{"80 80 EF 7F 7F"}, {"pitch(15,16383)"}, "pitch wheel top"},
        {{"80 80 F1 25"}, {"mtc(37)"}, "quarter frame"},
        {{"80 80 F2 05 01"}, {"spp(133)"}, "song position: lsb first"},
        {{"80 80 F3 05"}, {"song(5)"}, "song select"},
        {{"80 80 F6 80 FA 80 FB 80 FC 80 FE 80 FF"},
         {"tune()", "start()", "continue()", "stop()", "sensing()", "reset()"},
         "system messages, each after its time stamp"},
        {{"80 80 F4 F5 F9 FD F7 90 3C 40"}, {"on(0,60,64)"}, "undefined bytes are skipped while waiting"},
        {{"80 80 3C 40"}, {}, "data before any status byte gives nothing"},
        {{"80 80 F1 25 81 26 40"}, {"mtc(37)"}, "a system message has no running status"},
        {{"80 80 C5 07 81 C6 08"}, {"prog(5,7)", "prog(6,8)"}, "program change with its own status"},
    });
}

// A half-read channel message does not outlive its packet, but its status does. In the first case
// 64 is therefore taken as a new note under status 90 and gets no velocity; in the last one 26 64
// makes a whole note from the kept 99.
TEST(BleMidiParser, DropsMessagesSplitAcrossPackets) {
    Check({
        {{"80 80 90 3C", "80 64"},
         {},
         "the next packet starts at the time stamp: 64 is a note, not the velocity"},
        {{"80 80 99 26", "80 81 99 28 64"}, {"on(9,40,100)"}, "the next full message still comes"},
        {{"80 80 99", "80 26 64"}, {"on(9,38,100)"}, "a lone status byte is kept for running status"},
    });
}

// A byte of 0x80 or more can't be data, so inside a message it is taken as a time stamp, and the
// byte after it decides what follows. In 99 26 81 26 64 the second 26 starts a new note, giving
// on(9,38,100); finishing the old one would have given velocity 38.
TEST(BleMidiParser, AbandonsAMessageAtAStatusByteInItsMiddle) {
    Check({
        {{"80 80 99 26 81 99 28 64"}, {"on(9,40,100)"}, "the new message is read, the old one dropped"},
        {{"80 80 99 26 81 26 64"}, {"on(9,38,100)"}, "a time stamp then data: running status anew"},
        {{"80 80 C5 81 C6 08"}, {"prog(6,8)"}, "two-byte message: no program 0x81"},
        {{"80 80 90 3C F7 3E 40"}, {"on(0,62,64)"}, "F7 in a message is a time stamp like any other"},
        {{"80 80 E0 00 FF"}, {}, "no pitch amount from a byte above 127"},
        {{"80 80 99 26 81", "80 80 64"}, {}, "a packet ending after a time stamp inside a note drops it"},
    });
}

// Here the byte after the inner time stamp is a real-time status. It is delivered at once, ahead
// of the note it interrupts, and the note then still takes 64 as its velocity. This is the one
// exception to the rule of the test before, where a time stamp in the middle ends the message.
TEST(BleMidiParser, ARealTimeMessageBetweenTheBytesOfAMessageLetsItThrough) {
    Check({
        {{"80 80 99 26 81 F8 64"}, {"clock()", "on(9,38,100)"}, "a clock between note and velocity"},
        {{"80 80 99 81 F8 26 64"}, {"clock()", "on(9,38,100)"}, "a clock between status and note"},
        {{"80 80 99 81 FE 26 82 FA 64"},
         {"sensing()", "start()", "on(9,38,100)"},
         "one between each pair of bytes"},
        {{"80 80 C5 81 F8 07"}, {"clock()", "prog(5,7)"}, "a two-byte message"},
        {{"80 80 E3 00 81 FC 40"}, {"stop()", "pitch(3,8192)"}, "a pitch wheel"},
        {{"80 80 99 26 81 F9 64"}, {"on(9,38,100)"}, "an undefined real-time byte is skipped"},
        {{"80 80 99 26 81 F8 64 28 50"},
         {"clock()", "on(9,38,100)", "on(9,40,80)"},
         "running status goes on after it"},
    });
}

// The packets put a note first on purpose, so that a running status of 99 exists. If the open
// message were forgotten at the packet's end, the continuation 05 06 would come out as on(9,5,6).
// Data stays data until an end byte or another status byte that is not a real-time one.
TEST(BleMidiParser, SystemExclusiveDataNeverBecomesNotes) {
    Check({
        {{"80 80 99 26 64", "80 80 F0 7E 7F", "80 05 06 81 F7", "80 80 99 2A 64"},
         {"on(9,38,100)", "on(9,42,100)"},
         "continuation packet of data bytes after running status"},
        {{"80 80 99 26 64 81 F0 7E", "80 26 64 28 64", "80 30 40", "80 81 F7"},
         {"on(9,38,100)"},
         "several continuation packets"},
        {{"80 80 F0 7E 81 F8 7F 26 64 81 F7 82 99 2A 64"},
         {"on(9,42,100)"},
         "a real-time byte inside the data"},
        {{"80 80 99 26 64", "80 80 F0 7E 7F", "80 81 99 2A 64"},
         {"on(9,38,100)", "on(9,42,100)"},
         "an unterminated one ends at the next status byte"},
        {{"80 80 F0 7E 7F 81", "80 26 64"}, {}, "a packet ending after a time stamp inside it"},
        {{"80 80 F0 7E 7F F7 81 99 2A 64"}, {"on(9,42,100)"}, "end byte without a time stamp"},
    });
}

// 0xF7 is also one time stamp in 128 (its low bits 0x77). Outside a system exclusive message it is read
// as one; inside one it is the time stamp before the end byte or a real-time byte, and the next byte
// tells those apart from an end sent without its time stamp.
TEST(BleMidiParser, ATimestampOfF7IsATimestamp) {
    // In the last case the three F7 bytes have three roles: the time stamp of the end byte, the
    // end byte itself, and the time stamp of the note-on 99 that follows.
    Check({
        {{"80 F7 99 26 64"}, {"on(9,38,100)"}, "the first time stamp of a packet"},
        {{"80 80 99 26 64 F7 89 26 40"},
         {"on(9,38,100)", "off(9,38,64)"},
         "after a message: the status byte after it is no time stamp"},
        {{"80 80 99 26 64 F7 28 50"},
         {"on(9,38,100)", "on(9,40,80)"},
         "before running-status data bytes"},
        {{"80 80 99 26 F7 F8 64"},
         {"clock()", "on(9,38,100)"},
         "before a real-time byte in the middle of a message"},
        {{"80 80 F0 7E 7F F7 F7 F7 99 2A 64"},
         {"on(9,42,100)"},
         "the end of a system exclusive message, then the next message"},
    });
}

TEST(BleMidiParser, ATimestampOfF7AfterTheHeaderOfASystemExclusiveContinuation) {
    // Every case below starts with this packet, so each expected list begins with its note, and
    // status 99 is there to be misused by stray data.
    const std::string open = "80 80 99 26 64 81 F0 7E";  // a note, then a message going on
    // One byte of look-ahead is not enough here. In F7 89 26 the 89 is followed by data, so it is
    // a status and F7 its time stamp; in F7 81 99 the 81 is followed by a status, so it is itself
    // a time stamp and F7 was the end byte.
    Check({
        {{open, "80 F7 F7 F7 89 26 40"},
         {"on(9,38,100)", "off(9,38,64)"},
         "its time stamp and end byte, then a message stamped F7"},
        {{open, "80 F7 F8 05 06 81 F7", "80 80 99 2A 64"},
         {"on(9,38,100)", "on(9,42,100)"},
         "the time stamp of a real-time byte: the data goes on"},
        {{open, "80 F7 89 26 40"},
         {"on(9,38,100)", "off(9,38,64)"},
         "the time stamp of a status byte that cuts the message off"},
        {{open, "80 F7 26 64"}, {"on(9,38,100)"}, "data after it stays system exclusive data"},
        {{open, "80 F7 81 99 2A 64"},
         {"on(9,38,100)", "on(9,42,100)"},
         "an end byte sent without its time stamp, then a time-stamped message"},
        {{open, "80 F7", "80 81 99 2A 64"},
         {"on(9,38,100)", "on(9,42,100)"},
         "alone in its packet: the next time-stamped message still comes"},
    });
}

TEST(BleMidiParser, WithoutAListenerMessagesAreDroppedButTheStateMoves) {
    BleMidiParser parser("Sender");
    // Parsed with no listener set: the note is lost, but status 99 must be remembered.
    parser.Parse(Bytes("80 80 99 26 64"));
    auto listener = std::make_shared<RecordingListener>();
    parser.setMidiInputEventListener(listener);
    // Holds no status byte, so the note can come out on channel 9 only if the parser kept the
    // status from the packet before.
    parser.Parse(Bytes("80 81 30 40"));
    EXPECT_EQ(listener->calls, std::vector<std::string>{"on(9,48,64)"});
}

TEST(BleMidiParser, ANoteKeepsItsOwnTimestampAcrossARealTimeMessage) {
    BleMidiParser parser("Sender");
    // The note is stamped 81, which is 1, and the clock inside it 85, which is 5. The note is
    // completed last, after the clock, and the time must be back at 1 by then.
    parser.Parse(Bytes("80 81 99 26 85 F8 64"));
    EXPECT_EQ(parser.Timestamp(), 1);
}

TEST(BleMidiParser, StoresThe13BitTimestamp) {
    struct Row {
        const char* packet;
        int timestamp;
    };
    // The header gives the upper six bits and the time stamp byte the lower seven: 81 82 is 1 x
    // 128 + 2 = 130, and 85 F7 is 5 x 128 + 119 = 759, or 0x2F7. C1 80 gives 128, so bit 6 of the
    // header does not count. In the last row the later stamp replaces the first.
    for (const Row r :
         {Row{"80 80 F8", 0}, Row{"81 82 F8", 130}, Row{"BF FF F8", 0x1FFF}, Row{"C1 80 F8", 128},
          Row{"85 F7 F8", 0x2F7}, Row{"85 80 99 26 64 F7 28 50", 0x2F7}}) {
        SCOPED_TRACE(r.packet);
        BleMidiParser parser("Sender");
        parser.Parse(Bytes(r.packet));
        EXPECT_EQ(parser.Timestamp(), r.timestamp);
    }
}

TEST(BleMidiParser, TracksTheParameterKindFromControllers98To101) {
    struct Row {
        const char* packet;
        int status;
        const char* why;
    };
    // Hex 65 and 64 are controllers 101 and 100, the two halves of an RPN number; 63 and 62 are 99
    // and 98, those of an NRPN. Setting both RPN halves to 7F selects no parameter. The last row
    // shows that a single NRPN half is enough to switch the kind.
    const Row rows[] = {
        {"80 80 B0 65 00 80 64 00", BleMidiParser::RPN_STATUS_RPN, "RPN 0/0"},
        {"80 80 B0 65 7F 80 64 7F", BleMidiParser::RPN_STATUS_NONE, "RPN null"},
        {"80 80 B0 65 7F", BleMidiParser::RPN_STATUS_NONE, "only the msb, still null"},
        {"80 80 B0 64 01", BleMidiParser::RPN_STATUS_RPN, "only the lsb"},
        {"80 80 B0 63 01", BleMidiParser::RPN_STATUS_NRPN, "NRPN msb"},
        {"80 80 B0 65 00 80 62 05", BleMidiParser::RPN_STATUS_NRPN, "NRPN lsb after an RPN"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // A parser for each row, as the parameter kind is kept from one controller message to the
        // next.
        BleMidiParser parser("Sender");
        auto listener = std::make_shared<RecordingListener>();
        parser.setMidiInputEventListener(listener);
        parser.Parse(Bytes(r.packet));
        EXPECT_EQ(parser.RpnStatus(), r.status);
        EXPECT_FALSE(listener->calls.empty());  // the controller is still delivered
    }
}

// Values in range whatever the bytes: random packets, many with bytes of 0x80 or more in the middle.
class RangeChecker : public OnMidiInputEventListener {
public:
    // Goes up for every message that carries a channel and two data values, control changes
    // included.
    int notes = 0;
    // ASSERT needs a function that returns void, and it leaves this function alone. The random
    // loop therefore asks HasFatalFailure to stop at the first bad value.
    static void In(int v, int hi) { ASSERT_TRUE(v >= 0 && v <= hi) << v; }
    void onMidiNoteOff(const std::string&, int ch, int n, int v) override { Three(ch, n, v); }
    void onMidiNoteOn(const std::string&, int ch, int n, int v) override {
        Three(ch, n, v);
        // A note-on with velocity 0 has to arrive as a note-off, so it must not get here.
        EXPECT_NE(v, 0);
    }
    void onMidiPolyphonicAftertouch(const std::string&, int ch, int n, int v) override { Three(ch, n, v); }
    void onMidiControlChange(const std::string&, int ch, int n, int v) override { Three(ch, n, v); }
    void onMidiProgramChange(const std::string&, int ch, int v) override { Two(ch, v); }
    void onMidiChannelAftertouch(const std::string&, int ch, int v) override { Two(ch, v); }
    void onMidiPitchWheel(const std::string&, int ch, int v) override {
        In(ch, 15);
        // Two seven-bit halves: 127 + 127 x 128 = 16383 is the largest.
        In(v, 16383);
    }
    void onMidiTimeCodeQuarterFrame(const std::string&, int v) override { In(v, 127); }
    void onMidiSongSelect(const std::string&, int v) override { In(v, 127); }
    void onMidiSongPositionPointer(const std::string&, int v) override { In(v, 16383); }

private:
    void Two(int ch, int v) {
        In(ch, 15);
        In(v, 127);
    }
    void Three(int ch, int n, int v) {
        ++notes;
        In(ch, 15);
        In(n, 127);
        In(v, 127);
    }
};

TEST(BleMidiParser, RandomPacketsGiveOnlyValuesInRange) {
    // The seed is fixed, so each run of the test sees the same packets and a failure can be
    // repeated.
    std::mt19937 rng(20261227);
    // One parser for all packets, so every packet meets whatever state the random bytes before it
    // left.
    BleMidiParser parser("Sender");
    auto checker = std::make_shared<RangeChecker>();
    parser.setMidiInputEventListener(checker);
    for (int i = 0; i < 20000 && !::testing::Test::HasFatalFailure(); ++i) {
        // From 0 to 11 bytes, so empty packets and ones too short for a message are among them.
        std::vector<std::uint8_t> packet(rng() % 12);
        // About one byte in three gets its top bit set and can pass for a header, time stamp or
        // status; the others are data from 0 to 127. The cast keeps the low eight bits of the
        // random number.
        for (auto& b : packet) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0x80 | rng() : rng() & 0x7F);
        parser.Parse(packet);
    }
    EXPECT_GT(checker->notes, 0);  // the random bytes did reach the note paths
}

}  // namespace
