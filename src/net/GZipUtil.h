// gzip (RFC 1952) of byte arrays for the server frames. Inflating is capped, because a small
// payload from a peer could otherwise inflate without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class GZipUtil {
public:
    // 16 MiB: far above any message of either server, far below what hurts.
    static constexpr size_t maxInflatedBytes = size_t{16} << 20;

    // The complete gzip stream of data; an empty array stays empty; a failure returns the input.
    static std::vector<uint8_t> Compress(std::span<const uint8_t> data);
    // The inflated content (concatenated members included); an empty array stays empty. Not gzip,
    // truncated, corrupt, or more than `cap` bytes once inflated: an empty array.
    static std::vector<uint8_t> Decompress(std::span<const uint8_t> zippedData,
                                           size_t cap = maxInflatedBytes);
};

// A deflate stream kept from one message to the next: setting one up costs far more than the
// compression of a short message, so it is reset, not made anew. The output is byte for byte what
// a fresh stream makes. One owner, never used by two threads at once.
class GZipDeflater {
public:
    GZipDeflater();
    ~GZipDeflater();
    GZipDeflater(const GZipDeflater&) = delete;
    GZipDeflater& operator=(const GZipDeflater&) = delete;

    // As GZipUtil::Compress.
    std::vector<uint8_t> Compress(std::span<const uint8_t> data);

private:
    struct Stream;
    std::unique_ptr<Stream> m_Stream;
};

// An inflate stream kept from one message to the next, reset before each, so that a damaged or
// capped message leaves nothing behind for the next one. One owner, never used by two threads at
// once.
class GZipInflater {
public:
    GZipInflater();
    ~GZipInflater();
    GZipInflater(const GZipInflater&) = delete;
    GZipInflater& operator=(const GZipInflater&) = delete;

    // As GZipUtil::Decompress.
    std::vector<uint8_t> Decompress(std::span<const uint8_t> zippedData,
                                    size_t cap = GZipUtil::maxInflatedBytes);

    // What the last Decompress inflated before it ended, kept or not, and whether it ended because
    // the next bytes would have passed its cap.
    size_t LastInflated() const { return m_LastInflated; }
    bool LastReachedCap() const { return m_LastReachedCap; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_Stream;
    size_t m_LastInflated = 0;
    bool m_LastReachedCap = false;
};
