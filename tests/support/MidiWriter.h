// Builds standard MIDI file bytes in tests, so that MIDI fixtures are readable code instead of
// binary files. Events take absolute ticks; the writer turns them into delta times.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

class MidiWriter {
public:
    using Bytes = std::vector<std::uint8_t>;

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

    static Bytes Vlq(std::uint32_t value);
    static Bytes BigEndian(std::uint32_t value, int count);
    static Bytes Chunk(std::string_view id, const Bytes& body);

private:
    struct TrackData {
        Bytes body;
        std::uint32_t lastTick = 0;
    };
    TrackData& Current();

    int m_Format;
    int m_TicksPerQuarter;
    std::vector<TrackData> m_Tracks;
};

}  // namespace testsupport
