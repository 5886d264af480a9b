// The General MIDI drum map.
#include "charts/MuseScore.h"

using Kessaro::EChannel;

// Looks one MIDI note number up in a fixed table, folding several notes into one drum channel: 35
// and 36 both give BassDrum, while 49 gives Cymbal but 52 and 57 give LeftCymbal. The cast from
// the raw byte is well defined for every value because the enum's underlying type is uint8_t, so a
// number without a case, such as 39, leaves the switch and returns nullopt. Callers must test the
// result before using it.
std::optional<EChannel> MuseScore::MidiToEChannel(uint8_t c) {
    switch (static_cast<MuseScoreMidiChannel>(c)) {
        case MuseScoreMidiChannel::BassDrum1:
        case MuseScoreMidiChannel::BassDrum2:
            return EChannel::BassDrum;
        case MuseScoreMidiChannel::SnareStick:
            return EChannel::SnareStick;
        case MuseScoreMidiChannel::Snare1:
        case MuseScoreMidiChannel::Snare2:
            return EChannel::Snare;
        case MuseScoreMidiChannel::FloorTom1:
        case MuseScoreMidiChannel::FloorTom2:
            return EChannel::FloorTom;
        case MuseScoreMidiChannel::HiHatClose:
            return EChannel::HiHatClose;
        case MuseScoreMidiChannel::LeftPedal:
            return EChannel::LeftPedal;
        case MuseScoreMidiChannel::LowTom:
            return EChannel::LowTom;
        case MuseScoreMidiChannel::HiHatOpen:
            return EChannel::HiHatOpen;
        case MuseScoreMidiChannel::HighTom1:
        case MuseScoreMidiChannel::HighTom2:
        case MuseScoreMidiChannel::HighTom3:
            return EChannel::HighTom;
        case MuseScoreMidiChannel::CrashCymbal1:
            return EChannel::Cymbal;
        case MuseScoreMidiChannel::RideCymbal:
            return EChannel::RideCymbal;
        case MuseScoreMidiChannel::Cymbal:
        case MuseScoreMidiChannel::CrashCymbal2:
            return EChannel::LeftCymbal;
    }
    return std::nullopt;
}
