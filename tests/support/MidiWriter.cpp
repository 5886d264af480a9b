// The test MIDI writer.
#include "support/MidiWriter.h"

#include <initializer_list>
#include <stdexcept>

namespace testsupport {

// Builds a Standard MIDI File in memory. Every event goes through Raw, which turns its absolute
// tick into a delta time and appends it to the newest track; Build then puts the header chunk and
// one chunk per track together. Ticks may not go backwards within a track, and each new track
// counts from its own start.
MidiWriter::MidiWriter(int format, int ticksPerQuarter)
    : m_Format(format), m_TicksPerQuarter(ticksPerQuarter) {}

MidiWriter& MidiWriter::Track() {
    m_Tracks.emplace_back();
    return *this;
}

MidiWriter::TrackData& MidiWriter::Current() {
    // An event added before any Track() call opens the first track itself; a Track() after that
    // starts a second one.
    if (m_Tracks.empty()) m_Tracks.emplace_back();
    return m_Tracks.back();
}

MidiWriter& MidiWriter::Raw(std::uint32_t tick, const Bytes& message) {
    TrackData& track = Current();
    // Checked before the unsigned subtraction below, which would wrap to a huge delta. Equal ticks
    // are allowed and give delta 0.
    if (tick < track.lastTick) throw std::invalid_argument("MIDI events must come in tick order");
    const Bytes delta = Vlq(tick - track.lastTick);
    track.body.insert(track.body.end(), delta.begin(), delta.end());
    track.body.insert(track.body.end(), message.begin(), message.end());
    track.lastTick = tick;
    return *this;
}

MidiWriter& MidiWriter::NoteOn(std::uint32_t tick, int channel, int note, int velocity) {
    // Channels count from 1 here and from 0 in the status byte: channel 10 gives 0x99. The mask
    // keeps a wrong channel from changing the message type.
    return Raw(tick, {static_cast<std::uint8_t>(0x90 | ((channel - 1) & 0x0F)),
                      static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)});
}

MidiWriter& MidiWriter::NoteOff(std::uint32_t tick, int channel, int note, int velocity) {
    return Raw(tick, {static_cast<std::uint8_t>(0x80 | ((channel - 1) & 0x0F)),
                      static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)});
}

MidiWriter& MidiWriter::Meta(std::uint32_t tick, std::uint8_t type, const Bytes& data) {
    Bytes message{0xFF, type};
    const Bytes length = Vlq(static_cast<std::uint32_t>(data.size()));
    message.insert(message.end(), length.begin(), length.end());
    message.insert(message.end(), data.begin(), data.end());
    return Raw(tick, message);
}

MidiWriter& MidiWriter::Tempo(std::uint32_t tick, std::uint32_t microsPerQuarter) {
    // The tempo takes three bytes: 500000 (120 beats a minute) becomes 07 A1 20. Bits above the
    // 24th are dropped.
    return Meta(tick, 0x51, BigEndian(microsPerQuarter, 3));
}

MidiWriter::Bytes MidiWriter::Build() const {
    Bytes header;
    for (const std::uint32_t word :
         {static_cast<std::uint32_t>(m_Format), static_cast<std::uint32_t>(m_Tracks.size()),
          static_cast<std::uint32_t>(m_TicksPerQuarter)}) {
        // Each header field is 16 bits wide: 480 ticks become 01 E0.
        const Bytes bytes = BigEndian(word, 2);
        header.insert(header.end(), bytes.begin(), bytes.end());
    }
    Bytes out = Chunk("MThd", header);
    for (const TrackData& track : m_Tracks) {
        Bytes body = track.body;
        // The end-of-track event goes on a copy, so Build can be called again and events can still
        // be added afterwards.
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        const Bytes chunk = Chunk("MTrk", body);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

MidiWriter::Bytes MidiWriter::Vlq(std::uint32_t value) {
    // The lowest seven bits come last, without the continuation bit; higher groups go in front
    // with it. 480 becomes 83 60, and 0 is the single byte 00.
    Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

MidiWriter::Bytes MidiWriter::BigEndian(std::uint32_t value, int count) {
    Bytes out;
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

MidiWriter::Bytes MidiWriter::Chunk(std::string_view id, const Bytes& body) {
    Bytes out(id.begin(), id.end());
    // The length covers the body alone, not the id or these four bytes: the MThd chunk states 6.
    const Bytes length = BigEndian(static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace testsupport
