// gzip through zlib (window bits 15 + 16 select the gzip wrapper), on streams that are reset
// between messages.
#include "net/GZipUtil.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

constexpr int kGzipWindow = 15 + 16;
constexpr int kMemLevel = 8;
constexpr size_t kBlock = 1024;

}  // namespace

struct GZipDeflater::Stream {
    z_stream zs{};
    bool ready = false;

    ~Stream() {
        if (ready) deflateEnd(&zs);
    }
    // Set up on first use, reset on every later one (set up again should a reset ever fail).
    bool Begin() {
        if (ready && deflateReset(&zs) == Z_OK) return true;
        if (ready) deflateEnd(&zs);
        zs = z_stream{};
        ready = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemLevel,
                             Z_DEFAULT_STRATEGY) == Z_OK;
        return ready;
    }
};

struct GZipInflater::Stream {
    z_stream zs{};
    bool ready = false;

    ~Stream() {
        if (ready) inflateEnd(&zs);
    }
    bool Begin() {
        if (ready && inflateReset(&zs) == Z_OK) return true;
        if (ready) inflateEnd(&zs);
        zs = z_stream{};
        ready = inflateInit2(&zs, kGzipWindow) == Z_OK;
        return ready;
    }
};

GZipDeflater::GZipDeflater() : m_Stream(std::make_unique<Stream>()) {}
GZipDeflater::~GZipDeflater() = default;

std::vector<uint8_t> GZipDeflater::Compress(std::span<const uint8_t> data) {
    if (data.empty() || data.size() > UINT_MAX) return {data.begin(), data.end()};
    auto& s = *m_Stream;
    if (!s.Begin()) return {data.begin(), data.end()};
    z_stream& zs = s.zs;
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const size_t written = zs.total_out;
    // Nothing of the caller's stays pointed at until the next reset.
    zs.next_in = nullptr;
    zs.next_out = nullptr;
    if (rc != Z_STREAM_END) return {data.begin(), data.end()};
    out.resize(written);
    return out;
}

GZipInflater::GZipInflater() : m_Stream(std::make_unique<Stream>()) {}
GZipInflater::~GZipInflater() = default;

std::vector<uint8_t> GZipInflater::Decompress(std::span<const uint8_t> zippedData, size_t cap) {
    m_LastInflated = 0;
    m_LastReachedCap = false;
    if (zippedData.empty() || zippedData.size() > UINT_MAX) return {};
    auto& s = *m_Stream;
    if (!s.Begin()) return {};
    z_stream& zs = s.zs;
    zs.next_in = const_cast<Bytef*>(zippedData.data());
    zs.avail_in = static_cast<uInt>(zippedData.size());
    std::vector<uint8_t> out;
    uint8_t block[kBlock];
    bool ok = false;
    for (;;) {
        // Never more than one byte past the cap, so that the work stops there too.
        const size_t room = cap - out.size();
        const size_t want = room < kBlock ? room + 1 : kBlock;
        zs.next_out = block;
        zs.avail_out = static_cast<uInt>(want);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t got = want - zs.avail_out;
        m_LastInflated += got;
        if (out.size() + got > cap) {
            m_LastReachedCap = true;
            break;
        }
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
    zs.next_in = nullptr;
    zs.next_out = nullptr;
    if (!ok) return {};
    return out;
}

std::vector<uint8_t> GZipUtil::Compress(std::span<const uint8_t> data) {
    if (data.empty()) return {};
    return GZipDeflater().Compress(data);
}

std::vector<uint8_t> GZipUtil::Decompress(std::span<const uint8_t> zippedData, size_t cap) {
    if (zippedData.empty()) return {};
    return GZipInflater().Decompress(zippedData, cap);
}
