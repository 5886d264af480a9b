// The MIDI writer and the byte pieces it is made of.
#include "engine/midi/MidiWriter.h"

#include <stdexcept>

namespace engine {

namespace midibytes {

// Builds MIDI bytes in two layers: free functions return small byte vectors that nest by
// concatenation, and the class on top of them turns absolute ticks into delta times. An event call
// goes through DeltaTo, which moves the current track's lastTick, and then Append, which adds the
// bytes to that track's body. Build adds the header and the end-of-track events to a copy, so it
// can be called again and more events can follow.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes BigEndian(std::uint32_t value, int count) {
    Bytes out;
    // Highest byte first; bits above `count` bytes are dropped. 500000 in three bytes gives 07 A1
    // 20.
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

// Seven bits per byte, built from the low end: the last byte has its top bit clear, and those put
// in front have it set to say that more follow. 480 becomes 83 60, and 0 is the single byte 00.
Bytes Vlq(std::uint32_t value) {
    Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> length) {
    // A given length changes only the length field; the body is still written whole, so the two
    // can disagree.
    return Cat({Text(id), BigEndian(length.value_or(static_cast<std::uint32_t>(body.size())), 4), body});
}

Bytes Header(int format, int tracks, int division) {
    return Chunk("MThd", Cat({BigEndian(format, 2), BigEndian(tracks, 2), BigEndian(division, 2)}));
}

Bytes Ev(std::uint32_t delta, const Bytes& message) { return Cat({Vlq(delta), message}); }

Bytes Meta(std::uint32_t delta, std::uint8_t type, const Bytes& data) {
    return Ev(delta, Cat({{0xFF, type}, Vlq(static_cast<std::uint32_t>(data.size())), data}));
}

Bytes EndOfTrack() { return Meta(0, 0x2F, {}); }

Bytes Tempo(std::uint32_t micros) { return Meta(0, 0x51, BigEndian(micros, 3)); }

Bytes Smf(std::initializer_list<Bytes> trackBodies, int division) {
    Bytes out = Header(1, static_cast<int>(trackBodies.size()), division);
    for (const Bytes& body : trackBodies) out = Cat({out, Chunk("MTrk", body)});
    return out;
}

}  // namespace midibytes

MidiWriter::MidiWriter(int format, int ticksPerQuarter)
    : m_Format(format), m_TicksPerQuarter(ticksPerQuarter) {}

MidiWriter& MidiWriter::Track() {
    m_Tracks.emplace_back();
    return *this;
}

MidiWriter::TrackData& MidiWriter::Current() {
    // An event added before the first Track() opens a track by itself.
    if (m_Tracks.empty()) m_Tracks.emplace_back();
    return m_Tracks.back();
}

std::uint32_t MidiWriter::DeltaTo(std::uint32_t tick) {
    TrackData& track = Current();
    // Equal ticks pass and give a delta of 0, which is how the notes of a chord share a tick. The
    // check comes before lastTick moves, so a throw leaves it as it was.
    if (tick < track.lastTick) throw std::invalid_argument("MIDI events must come in tick order");
    const std::uint32_t delta = tick - track.lastTick;
    track.lastTick = tick;
    return delta;
}

MidiWriter& MidiWriter::Append(const Bytes& event) {
    Bytes& body = Current().body;
    body.insert(body.end(), event.begin(), event.end());
    return *this;
}

MidiWriter& MidiWriter::Raw(std::uint32_t tick, const Bytes& message) {
    return Append(midibytes::Ev(DeltaTo(tick), message));
}

MidiWriter& MidiWriter::NoteOn(std::uint32_t tick, int channel, int note, int velocity) {
    // Channel 1 is stored as 0 in the low four bits, so a note-on for channel 10 starts with 0x99.
    // The mask keeps a channel out of range from changing the status bits.
    return Raw(tick, {static_cast<std::uint8_t>(0x90 | ((channel - 1) & 0x0F)),
                      static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)});
}

MidiWriter& MidiWriter::NoteOff(std::uint32_t tick, int channel, int note, int velocity) {
    return Raw(tick, {static_cast<std::uint8_t>(0x80 | ((channel - 1) & 0x0F)),
                      static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)});
}

MidiWriter& MidiWriter::Meta(std::uint32_t tick, std::uint8_t type, const Bytes& data) {
    return Append(midibytes::Meta(DeltaTo(tick), type, data));
}

MidiWriter& MidiWriter::Tempo(std::uint32_t tick, std::uint32_t microsPerQuarter) {
    return Meta(tick, 0x51, midibytes::BigEndian(microsPerQuarter, 3));
}

MidiWriter::Bytes MidiWriter::Build() const {
    Bytes out = midibytes::Header(m_Format, static_cast<int>(m_Tracks.size()), m_TicksPerQuarter);
    for (const TrackData& track : m_Tracks) {
        out = midibytes::Cat(
            {out, midibytes::Chunk("MTrk", midibytes::Cat({track.body, midibytes::EndOfTrack()}))});
    }
    return out;
}

}  // namespace engine
