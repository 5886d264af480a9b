// gzip through zlib (window bits 15 + 16 select the gzip wrapper).
#include "net/GZipUtil.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

constexpr int kGzipWindow = 15 + 16;
constexpr size_t kBlock = 1024;

}  // namespace

std::vector<uint8_t> GZipUtil::Compress(std::span<const uint8_t> data) {
    if (data.empty() || data.size() > UINT_MAX) return {data.begin(), data.end()};
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {data.begin(), data.end()};
    }
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const size_t written = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return {data.begin(), data.end()};
    out.resize(written);
    return out;
}

std::vector<uint8_t> GZipUtil::Decompress(std::span<const uint8_t> zippedData, size_t cap) {
    if (zippedData.empty() || zippedData.size() > UINT_MAX) return {};
    z_stream zs{};
    if (inflateInit2(&zs, kGzipWindow) != Z_OK) return {};
    zs.next_in = const_cast<Bytef*>(zippedData.data());
    zs.avail_in = static_cast<uInt>(zippedData.size());
    std::vector<uint8_t> out;
    uint8_t block[kBlock];
    bool ok = false;
    for (;;) {
        zs.next_out = block;
        zs.avail_out = kBlock;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t got = kBlock - zs.avail_out;
        if (out.size() + got > cap) break;
        if (out.size() + got > out.capacity()) {
            // Grown by doubling, but never reserved past the cap.
            out.reserve(std::min(cap, std::max(out.capacity() * 2, out.size() + got)));
        }
        out.insert(out.end(), block, block + got);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0) {
                ok = true;
                break;
            }
            // Another member follows, as gzip itself allows.
            if (inflateReset(&zs) != Z_OK) break;
            continue;
        }
        if (rc != Z_OK) break;                    // corrupt data, or not gzip at all
        if (got == 0 && zs.avail_in == 0) break;  // truncated: no input left, no end seen
    }
    inflateEnd(&zs);
    if (!ok) return {};
    return out;
}
