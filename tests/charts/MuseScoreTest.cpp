// The General MIDI drum map: every note number, mapped or not.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "charts/MuseScore.h"

using Kessaro::EChannel;

TEST(MuseScore, MapsTheGeneralMidiDrumNotesAndNothingElse) {
    // Several notes share a drum, with 47, 48 and 50 all giving HighTom, so the mapping cannot be
    // reversed.
    const std::map<int, EChannel> mapped{
        {35, EChannel::BassDrum},   {36, EChannel::BassDrum},   {37, EChannel::SnareStick},
        {38, EChannel::Snare},      {40, EChannel::Snare},      {41, EChannel::FloorTom},
        {43, EChannel::FloorTom},   {42, EChannel::HiHatClose}, {44, EChannel::LeftPedal},
        {45, EChannel::LowTom},     {46, EChannel::HiHatOpen},  {47, EChannel::HighTom},
        {48, EChannel::HighTom},    {50, EChannel::HighTom},    {49, EChannel::Cymbal},
        {51, EChannel::RideCymbal}, {52, EChannel::LeftCymbal}, {57, EChannel::LeftCymbal},
    };
    // Covers every uint8_t value, beyond MIDI's own limit of 127. The counter is an int because a
    // uint8_t would wrap to 0 before reaching 256.
    for (int note = 0; note < 256; ++note) {
        SCOPED_TRACE(note);
        const auto it = mapped.find(note);
        // An unmapped note must give an empty optional, not some default channel; two empty
        // optionals compare equal.
        const std::optional<EChannel> expected =
            it == mapped.end() ? std::nullopt : std::optional<EChannel>(it->second);
        EXPECT_EQ(MuseScore::MidiToEChannel(static_cast<uint8_t>(note)), expected);
    }
}
