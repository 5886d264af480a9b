// Standard MIDI file reader. Every length is checked against the bytes left before anything is
// read or allocated, so a hostile file costs at most its own size.
#include "engine/midi/MidiFile.h"

#include <cstddef>
#include <new>
#include <string_view>
#include <utility>

namespace engine {
namespace {

// Decodes a MIDI file held in memory into tracks of timed events. ReadMidiFile runs a Parser,
// whose Run checks the header and walks the chunks, giving each track chunk to ReadTrack. Reads go
// through ByteReader, which refuses to pass the end of its span. A failed step records one message
// and returns false up the chain, so the caller gets either a whole file or an error. Notes and
// meta events are kept; other messages are read past, though their time still counts.
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kMinHeaderLength = 6;
constexpr int kMaxVlqBytes = 4;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;

// Shows the low byte only, which is enough for a status or data byte.
std::string Hex(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    text += kDigits[(value >> 4) & 0xF];
    text += kDigits[value & 0xF];
    return text;
}

// A chunk id as text; bytes that are not printable ASCII show as '?'.
std::string ChunkName(std::span<const std::uint8_t> id) {
    std::string name;
    for (const std::uint8_t b : id) {
        name += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
    }
    return name;
}

// Bounds-checked cursor over one span; offsets in messages are file offsets.
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> bytes, std::size_t fileOffset)
        : m_Bytes(bytes), m_FileOffset(fileOffset) {}

    bool AtEnd() const { return m_Pos == m_Bytes.size(); }
    // m_Pos never exceeds the size, so this subtraction cannot wrap. Take compares a count with
    // this value instead of adding it to m_Pos, which a huge count could overflow.
    std::size_t Remaining() const { return m_Bytes.size() - m_Pos; }
    std::size_t Offset() const { return m_FileOffset + m_Pos; }

    bool Byte(std::uint8_t& out) {
        if (AtEnd()) return false;
        out = m_Bytes[m_Pos++];
        return true;
    }

    // Hands out a view, not a copy, and on failure moves nothing.
    bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
        if (count > Remaining()) return false;
        out = m_Bytes.subspan(m_Pos, count);
        m_Pos += count;
        return true;
    }

    bool BigEndian(std::size_t count, std::uint32_t& out) {
        std::span<const std::uint8_t> raw;
        if (!Take(count, raw)) return false;
        out = 0;
        // The first byte is the most significant: 01 E0 gives 1 * 256 + 224 = 480. Counts up to 4
        // fit the result.
        for (const std::uint8_t b : raw) out = (out << 8) | b;
        return true;
    }

private:
    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_FileOffset;
    std::size_t m_Pos = 0;
};

class Parser {
public:
    explicit Parser(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}

    bool Run(MidiFile& file) {
        ByteReader r(m_Bytes, 0);
        std::span<const std::uint8_t> id;
        if (!r.Take(4, id) || std::string_view(reinterpret_cast<const char*>(id.data()), 4) != "MThd") {
            return Fail("not a standard MIDI file: it does not start with an MThd chunk");
        }
        std::uint32_t headerLength = 0;
        if (!r.BigEndian(4, headerLength)) return Truncated(r, "the MThd chunk header");
        if (headerLength < kMinHeaderLength) {
            return Fail("MThd chunk length " + std::to_string(headerLength) + " is shorter than 6");
        }
        if (headerLength > r.Remaining()) {
            return Fail("MThd chunk length " + std::to_string(headerLength) +
                        " runs past the end of the file");
        }
        std::uint32_t format = 0;
        std::uint32_t trackCount = 0;
        std::uint32_t division = 0;
        // These results can be ignored because the length checks above guarantee the six bytes.
        r.BigEndian(2, format);
        r.BigEndian(2, trackCount);
        r.BigEndian(2, division);
        if (format > 2) return Fail("unsupported MIDI file format " + std::to_string(format));
        // A set top bit marks time in SMPTE frames instead of ticks per quarter note, so a plain
        // value lies between 1 and 32767.
        if (division & 0x8000) return Fail("SMPTE time division is not supported");
        if (division == 0) return Fail("the file gives 0 ticks per quarter note");
        file.format = static_cast<int>(format);
        file.ticksPerQuarter = static_cast<int>(division);

        // Chunks follow the header; bytes after the declared tracks are not looked at.
        std::size_t pos = kChunkHeaderBytes + headerLength;
        // Only track chunks count towards the declared number. Each pass moves pos on by at least
        // the eight header bytes, so the loop ends even on empty chunks.
        while (file.tracks.size() < trackCount) {
            // Offset pos keeps the positions in error messages relative to the file. The length
            // check below keeps pos within the bytes, as subspan requires.
            ByteReader chunks(m_Bytes.subspan(pos), pos);
            if (chunks.AtEnd()) {
                return Fail("the file ends after " + std::to_string(file.tracks.size()) + " of " +
                            std::to_string(trackCount) + " tracks");
            }
            std::uint32_t length = 0;
            if (!chunks.Take(4, id) || !chunks.BigEndian(4, length)) {
                return Truncated(chunks, "a chunk header");
            }
            if (length > chunks.Remaining()) {
                return Fail("chunk \"" + ChunkName(id) + "\" at byte " + std::to_string(pos) + " claims " +
                            std::to_string(length) + " bytes but only " + std::to_string(chunks.Remaining()) +
                            " remain");
            }
            const std::size_t body = pos + kChunkHeaderBytes;
            // Chunks of other kinds are skipped by their length, without an error.
            if (ChunkName(id) == "MTrk") {
                MidiTrack& track = file.tracks.emplace_back();
                if (!ReadTrack(ByteReader(m_Bytes.subspan(body, length), body), track)) return false;
            }
            // The next chunk is found from the declared length, not from where ReadTrack stopped,
            // because a track may end before its chunk does.
            pos = body + length;
        }
        return true;
    }

    const std::string& Error() const { return m_Error; }

private:
    bool Fail(std::string message) {
        m_Error = "MIDI file: " + std::move(message);
        return false;
    }

    bool Truncated(const ByteReader& r, std::string_view what) {
        return Fail("truncated in " + std::string(what) + " at byte " + std::to_string(r.Offset()));
    }

    // Variable-length quantity: at most four bytes, so at most 0x0FFFFFFF.
    bool Vlq(ByteReader& r, std::uint32_t& out) {
        out = 0;
        const std::size_t start = r.Offset();
        for (int i = 0; i < kMaxVlqBytes; ++i) {
            std::uint8_t b = 0;
            if (!r.Byte(b)) return Truncated(r, "a variable-length number");
            // Each byte adds seven bits, and a clear top bit ends the number: 81 48 gives 1 * 128
            // + 72 = 200.
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return Fail("variable-length number at byte " + std::to_string(start) + " is longer than 4 bytes");
    }

    // The reader is a copy limited to this chunk, so an event cannot run into the next one. Each
    // round reads a delta time and one event.
    bool ReadTrack(ByteReader r, MidiTrack& track) {
        // Numbers in messages start at 1 and count track chunks only.
        const std::string where = "track " + std::to_string(m_TrackIndex++ + 1);
        std::int64_t tick = 0;
        std::uint8_t running = 0;
        while (!r.AtEnd()) {
            std::uint32_t delta = 0;
            if (!Vlq(r, delta)) return false;
            // Deltas add up for skipped events too, otherwise the notes after them would come too
            // early. The sum is 64-bit because many large deltas can pass 32 bits.
            tick += delta;
            const std::size_t eventOffset = r.Offset();
            std::uint8_t lead = 0;
            if (!r.Byte(lead)) return Truncated(r, where);

            // Meta events are tested first, since 0xFF also has the top bit set and would
            // otherwise be taken for a status further down.
            if (lead == 0xFF) {
                std::uint8_t type = 0;
                std::uint32_t length = 0;
                std::span<const std::uint8_t> data;
                if (!r.Byte(type)) return Truncated(r, where);
                if (!Vlq(r, length)) return false;
                if (!r.Take(length, data)) return Truncated(r, where);
                MidiFileEvent& e = track.events.emplace_back();
                e.tick = tick;
                e.status = MidiStatus::Meta;
                e.metaType = type;
                e.metaData.assign(data.begin(), data.end());
                if (type == kMetaEndOfTrack) return true;  // what follows in the chunk is padding
                continue;
            }
            // SysEx data is stepped over by its length and leaves no event.
            if (lead == 0xF0 || lead == 0xF7) {
                std::uint32_t length = 0;
                std::span<const std::uint8_t> data;
                if (!Vlq(r, length)) return false;
                if (!r.Take(length, data)) return Truncated(r, where);
                continue;
            }
            // This leaves 0xF1 to 0xF6 and 0xF8 to 0xFE. Rejecting them here means a status stored
            // in `running` is always 0x80 to 0xEF.
            if (lead > 0xF0) {
                return Fail(where + ": status " + Hex(lead) + " at byte " + std::to_string(eventOffset) +
                            " is not allowed in a file");
            }

            // Channel message. Running status carries over meta and SysEx events, as other readers
            // accept, though the file standard says they cancel it.
            std::uint8_t first = lead;
            // A byte below 0x80 is already the first data byte, and the last status applies again.
            // After 90 3C 64, the bytes 00 3E 64 are a delta of 0 and a second note-on, for note
            // 3E. Zero can mean "no status yet" because a real status is at least 0x80.
            if (lead & 0x80) {
                running = lead;
                if (!r.Byte(first)) return Truncated(r, where);
            } else if (running == 0) {
                return Fail(where + ": data byte " + Hex(lead) + " at byte " + std::to_string(eventOffset) +
                            " has no status before it");
            }
            const std::uint8_t kind = running & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte. Reading two
            // would swallow the next delta time and shift all that follows.
            const bool twoBytes = kind != 0xC0 && kind != 0xD0;
            std::uint8_t second = 0;
            if (twoBytes && !r.Byte(second)) return Truncated(r, where);
            // One test covers both bytes, as `second` stays 0 when the message has only one.
            if ((first | second) & 0x80) {
                return Fail(where + ": the channel message at byte " + std::to_string(eventOffset) +
                            " holds a data byte with the top bit set");
            }
            // Other channel messages are dropped only here, after their data bytes have been
            // consumed and checked.
            if (kind != 0x80 && kind != 0x90) continue;

            MidiFileEvent& e = track.events.emplace_back();
            e.tick = tick;
            // A note-on with velocity 0 counts as a note-off, so 90 3C 00 ends note 3C.
            e.status = (kind == 0x90 && second != 0) ? MidiStatus::NoteOn : MidiStatus::NoteOff;
            // Channels are stored as 1 to 16: status 0x93 gives channel 4.
            e.channel = (running & 0x0F) + 1;
            e.note = first;
            e.velocity = second;
        }
        return true;  // a track without an end-of-track event is accepted when it ends on an event
    }

    std::span<const std::uint8_t> m_Bytes;
    std::string m_Error;
    int m_TrackIndex = 0;
};

}  // namespace

// The parsed file reaches the result only on success, so a failure never exposes the tracks read
// before it.
MidiReadResult ReadMidiFile(std::span<const std::uint8_t> bytes) {
    MidiReadResult result;
    try {
        Parser parser(bytes);
        MidiFile file;
        if (parser.Run(file)) {
            result.ok = true;
            result.file = std::move(file);
        } else {
            result.error = parser.Error();
        }
    } catch (const std::bad_alloc&) {
        // The parser and its partial file are already destroyed at this point, which frees memory
        // for the message. The reset drops anything set before the failure.
        result = MidiReadResult{};
        result.error = "MIDI file: out of memory while reading";
    }
    return result;
}

// None for an event that is not a tempo event with exactly three data bytes.
std::optional<double> MidiTempoBpm(const MidiFileEvent& event) {
    if (event.status != MidiStatus::Meta || event.metaType != kMetaTempo || event.metaData.size() != 3) {
        return std::nullopt;
    }
    const std::uint32_t micros = (std::uint32_t{event.metaData[0]} << 16) |
                                 (std::uint32_t{event.metaData[1]} << 8) | event.metaData[2];
    // A tempo of zero would otherwise divide by zero below.
    if (micros == 0) return std::nullopt;
    // The data gives microseconds per quarter note: 07 A1 20 is 500000, and 60000000 / 500000 =
    // 120 beats per minute.
    return 60'000'000.0 / micros;
}

}  // namespace engine
