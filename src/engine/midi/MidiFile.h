// Reader of standard MIDI files (format 0 and 1; 2 is read like 1): the note and meta events of
// each track with absolute tick times. MIDI charts come from outside, so every malformed file is
// refused with a message instead of being half read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Status kinds the reader yields. Other channel messages, SysEx and SMF escapes are skipped.
enum class MidiStatus : std::uint8_t { NoteOff = 0x80, NoteOn = 0x90, Meta = 0xFF };

struct MidiFileEvent {
    std::int64_t tick = 0;  // absolute, from the start of the track
    MidiStatus status = MidiStatus::Meta;
    int channel = 0;  // 1 to 16 for notes, 0 for meta events
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;           // a note-on with velocity 0 comes as a note-off with 0
    std::uint8_t metaType = 0;           // meta events only
    std::vector<std::uint8_t> metaData;  // meta events only
};

struct MidiTrack {
    std::vector<MidiFileEvent> events;  // in file order
};

struct MidiFile {
    int format = 0;
    int ticksPerQuarter = 0;
    std::vector<MidiTrack> tracks;  // MTrk chunks in file order; unknown chunks are skipped
};

struct MidiReadResult {
    bool ok = false;
    std::string error;  // empty when ok
    MidiFile file;      // empty unless ok
};

// Never throws on bad bytes and never reads past the end of `bytes`.
MidiReadResult ReadMidiFile(std::span<const std::uint8_t> bytes);

// The exact tempo of a tempo meta event (type 0x51, three bytes of microseconds per quarter note)
// in beats per minute: 60,000,000 / microseconds. Nothing for other events and for a tempo of 0.
std::optional<double> MidiTempoBpm(const MidiFileEvent& event);

}  // namespace engine
