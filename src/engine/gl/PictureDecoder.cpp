// Picture headers, decoding and scaling.
#include "engine/gl/PictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace engine {
namespace {

// Reads a picture's size from its first bytes, then decodes, converts and scales it within the
// given limits. Decode runs its checks from cheap to costly: file size, header size from
// ProbeSize, pixel count, and only then SDL_image. FitSize then picks the final size, and the rows
// are copied out without padding. Each failure returns a Picture whose error is set, and no state
// is kept between calls.
uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

// Walks the JPEG segments from just after the two start bytes until a frame header gives the size.
// Each step needs four bytes, marker and length, so a file cut short ends the loop and gives
// false.
bool ProbeJpeg(std::span<const uint8_t> b, int& w, int& h) {
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return false;
        const uint8_t marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // These markers stand alone without a length field; reading one would take the next
        // marker's bytes for a length.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
        const uint32_t len = Be16(&b[i + 2]);
        // The length counts its own two bytes, so anything below 2 is malformed.
        if (len < 2) return false;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions), which carry no size.
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // After the marker and length come one precision byte, then height, then width, so the
            // size ends at i + 9.
            if (i + 9 > b.size()) return false;
            h = static_cast<int>(Be16(&b[i + 5]));
            w = static_cast<int>(Be16(&b[i + 7]));
            return true;
        }
        // The length leaves out the two marker bytes. A segment at 2 with length 16 puts the next
        // marker at 2 + 2 + 16 = 20.
        i += 2 + len;
    }
    return false;
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

}  // namespace

bool PictureDecoder::ProbeSize(std::span<const uint8_t> b, int& width, int& height) {
    width = height = 0;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // A PNG's first chunk is IHDR: 8 signature bytes, 4 of length, 4 of type, then width at 16 and
    // height at 20, which makes 24 bytes the least that will do.
    if (b.size() >= 24 && std::memcmp(b.data(), kPng, 8) == 0 && std::memcmp(&b[12], "IHDR", 4) == 0) {
        const uint32_t w = Be32(&b[16]), h = Be32(&b[20]);
        if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    } else if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        if (!ProbeJpeg(b, width, height)) return false;
    } else if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        const int32_t w = Le32(&b[18]), h = Le32(&b[22]);
        // A negative BMP height means rows stored top-down and is turned positive below. INT32_MIN
        // has no positive counterpart in 32 bits, so it is refused first.
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        width = w;
        height = h < 0 ? -h : h;
    } else if (b.size() >= 10 &&
               (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0)) {
        width = static_cast<int>(Le16(&b[6]));
        height = static_cast<int>(Le16(&b[8]));
    } else {
        return false;
    }
    return width > 0 && height > 0;
}

// Takes the smaller of the side scale and the pixel scale, and never enlarges. With the default
// limits 4000x3000 passes the side limit, but its 12,000,000 pixels give sqrt(4194304 / 12000000),
// about 0.591, and so 2364x1773. A limit of zero or less is switched off.
void PictureDecoder::FitSize(int& w, int& h, const PictureLimits& limits) {
    if (w <= 0 || h <= 0) return;
    double scale = 1.0;
    if (limits.maxSide > 0) scale = std::min(scale, static_cast<double>(limits.maxSide) / std::max(w, h));
    const double pixels = static_cast<double>(w) * h;
    if (limits.maxPixels > 0 && pixels > static_cast<double>(limits.maxPixels)) {
        scale = std::min(scale, std::sqrt(static_cast<double>(limits.maxPixels) / pixels));
    }
    if (scale >= 1.0) return;
    // Rounding down keeps the result within the budget; the minimum of 1 keeps a very thin picture
    // from losing a side.
    w = std::max(1, static_cast<int>(std::floor(w * scale)));
    h = std::max(1, static_cast<int>(std::floor(h * scale)));
}

Picture PictureDecoder::Decode(std::span<const uint8_t> bytes, const PictureLimits& limits) {
    Picture out;
    if (bytes.empty()) {
        out.error = "empty file";
        return out;
    }
    if (bytes.size() > limits.maxFileBytes) {
        out.error = "file of " + std::to_string(bytes.size()) + " bytes is too large";
        return out;
    }
    int w = 0, h = 0;
    if (!ProbeSize(bytes, w, h)) {
        out.error = "not a PNG, JPEG, BMP or GIF picture";
        return out;
    }
    // Widened to 64 bits before multiplying, since two large sides overflow an int.
    if (static_cast<int64_t>(w) * h > limits.maxDecodePixels) {
        out.error = "picture of " + std::to_string(w) + "x" + std::to_string(h) + " is too large to decode";
        return out;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL_image close the stream, on failure too. The stream reads the caller's bytes
    // in place, which is fine because decoding ends before this returns.
    SurfacePtr decoded(rw ? IMG_Load_RW(rw, 1) : nullptr);
    if (!decoded) {
        out.error = std::string("cannot decode: ") + IMG_GetError();
        return out;
    }
    // The decoder takes the size from its own reading of the file, so the limit is applied again
    // to what it really produced.
    if (static_cast<int64_t>(decoded->w) * decoded->h > limits.maxDecodePixels) {
        out.error = "decoded picture is larger than its header says";
        return out;
    }
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        out.error = std::string("cannot convert: ") + SDL_GetError();
        return out;
    }
    // Frees the first surface before scaling, so that two full-size copies are not held along with
    // the scaled one.
    decoded.reset();
    int fw = rgba->w, fh = rgba->h;
    FitSize(fw, fh, limits);
    if (fw != rgba->w || fh != rgba->h) {
        SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, SDL_PIXELFORMAT_RGBA32));
        if (!scaled || SDL_SoftStretchLinear(rgba.get(), nullptr, scaled.get(), nullptr) != 0) {
            out.error = std::string("cannot scale: ") + SDL_GetError();
            return out;
        }
        rgba = std::move(scaled);
    }
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    // Copied row by row because a surface's pitch can be wider than width * 4, while Picture's
    // rows are packed.
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(&out.rgba[static_cast<size_t>(y) * out.width * 4],
                    src + static_cast<size_t>(y) * rgba->pitch, static_cast<size_t>(out.width) * 4);
    }
    return out;
}

}  // namespace engine
