// Fuzz target of the standard MIDI file reader: any bytes give a file or a message, never a crash,
// and a file that is read keeps the reader's promises.
// fuzz-sources: engine/midi/MidiFile.cpp
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/midi/MidiFile.h"

namespace {

void Check(bool promise) {
    if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = engine::ReadMidiFile(std::span(data, size));
    if (!result.ok) {
        Check(!result.error.empty() && result.file.tracks.empty() && result.file.ticksPerQuarter == 0);
        return 0;
    }
    Check(result.error.empty());
    Check(result.file.format >= 0 && result.file.format <= 2);
    Check(result.file.ticksPerQuarter > 0 && result.file.ticksPerQuarter <= 0x7FFF);
    for (const auto& track : result.file.tracks) {
        std::int64_t last = 0;
        for (const auto& e : track.events) {
            Check(e.tick >= last);
            last = e.tick;
            if (e.status == engine::MidiStatus::Meta) {
                Check(e.channel == 0 && e.metaData.size() <= size);
                if (const auto bpm = engine::MidiTempoBpm(e)) Check(std::isfinite(*bpm) && *bpm > 0);
            } else {
                Check(e.status == engine::MidiStatus::NoteOn || e.status == engine::MidiStatus::NoteOff);
                Check(e.channel >= 1 && e.channel <= 16 && e.note < 128 && e.velocity < 128);
                Check(e.status != engine::MidiStatus::NoteOn || e.velocity > 0);
                Check(!engine::MidiTempoBpm(e));
            }
        }
    }
    return 0;
}
