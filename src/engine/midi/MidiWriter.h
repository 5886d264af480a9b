// Builds standard MIDI file bytes: the demo-song generator writes its drum song with it, and tests
// make readable fixtures instead of binary files. The writer makes well-formed files from events at
// absolute ticks; the pieces in midibytes make any layout, broken ones included, from delta times.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

namespace midibytes {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts);
Bytes BigEndian(std::uint32_t value, int count);
Bytes Vlq(std::uint32_t value);
Bytes Text(std::string_view text);
// A chunk whose length field says `length` (the body's real size unless told otherwise).
Bytes Chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> length = std::nullopt);
Bytes Header(int format, int tracks, int division);
// Track events: the delta time, then the message.
Bytes Ev(std::uint32_t delta, const Bytes& message);
Bytes Meta(std::uint32_t delta, std::uint8_t type, const Bytes& data);
Bytes EndOfTrack();
Bytes Tempo(std::uint32_t micros);
// Format 1 with one MTrk per body, each as it is (no end-of-track added).
Bytes Smf(std::initializer_list<Bytes> trackBodies, int division = 480);

}  // namespace midibytes

class MidiWriter {
public:
    using Bytes = midibytes::Bytes;

    // Format 0 or 1 (the header's word; the writer does not police the track count) and the time base.
    explicit MidiWriter(int format = 1, int ticksPerQuarter = 480);

    // Starts a track; the events after it go into it.
    MidiWriter& Track();
    // MIDI channels 1 to 16. Ticks in a track never go backwards (std::invalid_argument).
    MidiWriter& NoteOn(std::uint32_t tick, int channel, int note, int velocity = 100);
    MidiWriter& NoteOff(std::uint32_t tick, int channel, int note, int velocity = 64);
    MidiWriter& Tempo(std::uint32_t tick, std::uint32_t microsPerQuarter);
    MidiWriter& Meta(std::uint32_t tick, std::uint8_t type, const Bytes& data);
    // Any message bytes after the delta time (running status, SysEx, controllers).
    MidiWriter& Raw(std::uint32_t tick, const Bytes& message);

    // The whole file; every track gets its end-of-track event.
    Bytes Build() const;

private:
    struct TrackData {
        Bytes body;
        std::uint32_t lastTick = 0;
    };
    TrackData& Current();
    // The delta time of an event at `tick` in the current track, which moves on to it.
    std::uint32_t DeltaTo(std::uint32_t tick);
    MidiWriter& Append(const Bytes& event);

    int m_Format;
    int m_TicksPerQuarter;
    std::vector<TrackData> m_Tracks;
};

}  // namespace engine
