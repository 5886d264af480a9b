// Fuzz target for the BLE-MIDI packet parser: arbitrary bytes, cut into one or more packets fed to one
// parser, must never hand a callback a channel, note, velocity or value out of range.
// fuzz-sources: input/BleMidiParser.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "input/BleMidiParser.h"

namespace {

void In(int v, int hi) {
    if (v < 0 || v > hi) std::abort();
}

class RangeChecker : public OnMidiInputEventListener {
public:
    void onMidiNoteOff(const std::string&, int ch, int note, int vel) override { Three(ch, note, vel); }
    void onMidiNoteOn(const std::string&, int ch, int note, int vel) override {
        Three(ch, note, vel);
        if (vel == 0) std::abort();  // velocity 0 is reported as a note-off
    }
    void onMidiPolyphonicAftertouch(const std::string&, int ch, int note, int p) override {
        Three(ch, note, p);
    }
    void onMidiControlChange(const std::string&, int ch, int f, int v) override { Three(ch, f, v); }
    void onMidiProgramChange(const std::string&, int ch, int p) override { Two(ch, p); }
    void onMidiChannelAftertouch(const std::string&, int ch, int p) override { Two(ch, p); }
    void onMidiPitchWheel(const std::string&, int ch, int amount) override {
        In(ch, 15);
        In(amount, 16383);
    }
    void onMidiTimeCodeQuarterFrame(const std::string&, int t) override { In(t, 127); }
    void onMidiSongSelect(const std::string&, int song) override { In(song, 127); }
    void onMidiSongPositionPointer(const std::string&, int p) override { In(p, 16383); }

private:
    static void Two(int ch, int v) {
        In(ch, 15);
        In(v, 127);
    }
    static void Three(int ch, int a, int b) {
        In(ch, 15);
        In(a, 127);
        In(b, 127);
    }
};

}  // namespace

// Input layout: byte 0 gives the number of packets (1 to 8), the next (count - 1) bytes the lengths of
// all packets but the last, which takes the rest. Lengths past the end are cut short.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t count = 1 + data[0] % 8;
    std::size_t pos = 1;
    const std::size_t lengthsAt = pos;
    pos += count - 1;
    if (pos > size) pos = size;

    BleMidiParser parser("Sender");
    parser.setMidiInputEventListener(std::make_shared<RangeChecker>());
    std::span<const std::uint8_t> rest(data + pos, size - pos);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t len = rest.size();
        if (i + 1 < count) len = lengthsAt + i < size ? data[lengthsAt + i] % 32 : 0;
        if (len > rest.size()) len = rest.size();
        parser.Parse(rest.first(len));
        rest = rest.subspan(len);
    }
    return 0;
}
