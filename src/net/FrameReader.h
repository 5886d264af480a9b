// Cuts the frames of one direction out of a TCP byte stream: garbage before a header is skipped up
// to the next "8080", a header whose length cannot be parsed or is over the limit counts as garbage
// at once, and a frame that stops arriving is thrown away with what is behind it after 3 s.
// Skipping is one linear scan and taking a frame moves no bytes, so a peer that streams garbage or
// frame-start bytes costs time in proportion to what it sends.
// One reader per connection; not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/ServerFrame.h"

class FrameReader {
public:
    // An incomplete frame is discarded on the first pass more than this many whole seconds after
    // it was first seen incomplete.
    static constexpr int64_t stallSeconds = 3;

    // Holds at most `capacity` bytes. The buffer starts at `initial` bytes (all of the capacity
    // unless given) and grows by doubling when full, so an idle connection of a server holds
    // little; it shrinks back whenever it is empty.
    explicit FrameReader(EFrameDirection direction, size_t capacity = ServerFrame::receiveBufferSize,
                         size_t initial = 0);

    // Where received bytes go: write into FreeSpace(), then Commit the count written. Empty only
    // when the buffer holds its capacity.
    std::span<uint8_t> FreeSpace();
    void Commit(size_t count);
    // Copies what fits and returns the count taken.
    size_t Append(std::span<const uint8_t> bytes);

    // One pass over the buffer start, given the current whole-second time: garbage before the
    // first possible header is skipped, then the payload of the complete frame there, if any (at
    // most one per pass). Nothing is sized from a length field before the whole frame is in the
    // buffer.
    std::optional<std::string> Next(int64_t nowSeconds);

    size_t Size() const { return m_ReceiveLen; }
    std::span<const uint8_t> Data() const { return {m_ReceiveBuffer.data() + m_Start, m_ReceiveLen}; }

private:
    // Drops the start up to the next "8080" after the first byte, or all but the last four bytes
    // when there is none.
    void Resync();
    void Drop(size_t count);

    EFrameDirection m_Direction;
    size_t m_Capacity;
    size_t m_Initial;
    std::vector<uint8_t> m_ReceiveBuffer;
    // The bytes held are m_ReceiveLen bytes from m_Start; the front is reclaimed when space is asked for.
    size_t m_Start = 0;
    size_t m_ReceiveLen = 0;
    std::optional<int64_t> m_ClearBufferTimer;
};
