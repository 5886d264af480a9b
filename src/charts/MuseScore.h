// The General MIDI drum map that turns the channel-10 notes of a MIDI file into drum channels.
#pragma once

#include <cstdint>
#include <optional>

#include "charts/EChannel.h"

class MuseScore {
public:
    MuseScore() = delete;

    // The General MIDI percussion notes the map knows.
    enum class MuseScoreMidiChannel : uint8_t {
        BassDrum1 = 35,
        BassDrum2 = 36,
        SnareStick = 37,
        Snare1 = 38,
        Snare2 = 40,
        FloorTom1 = 41,
        HiHatClose = 42,
        FloorTom2 = 43,
        LeftPedal = 44,
        LowTom = 45,
        HiHatOpen = 46,
        HighTom1 = 47,
        HighTom2 = 48,
        CrashCymbal1 = 49,
        HighTom3 = 50,
        RideCymbal = 51,
        Cymbal = 52,
        CrashCymbal2 = 57,
    };

    // The drum channel of a note; nothing for a note the map does not name (hand claps, cowbells).
    static std::optional<Kessaro::EChannel> MidiToEChannel(uint8_t c);
};
