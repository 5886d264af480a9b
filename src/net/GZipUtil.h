// gzip (RFC 1952) of byte arrays for the server frames. Inflating is capped, because a small
// payload from a peer could otherwise inflate without bound.
#pragma once

#include <cstddef>
#include <cstdint>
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
