// Decodes a picture file (PNG, JPEG, BMP, GIF) into RGBA8 rows with SDL2_image, on any thread.
// Pictures from outside are checked before they cost memory: the file's own header gives the
// size, and one too large to decode is refused; a decoded picture larger than the GL limit or the
// pixel budget is scaled down, keeping its shape.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct PictureLimits {
    int maxSide = 4096;                         // the GL maximum texture size
    int64_t maxPixels = 2048 * 2048;            // what one outside picture may keep
    int64_t maxDecodePixels = 6000 * 6000;      // refused before decoding above this
    size_t maxFileBytes = 32u * 1024u * 1024u;  // refused above this
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // top row first
    std::string error;          // empty on success
    bool ok() const { return error.empty() && width > 0 && height > 0; }
};

class PictureDecoder {
public:
    // The size the file's header states, without decoding; false for a format it does not
    // know or a header that is cut short.
    static bool ProbeSize(std::span<const uint8_t> bytes, int& width, int& height);
    static Picture Decode(std::span<const uint8_t> bytes, const PictureLimits& limits);
    // The size a picture of w × h is scaled to under the limits (itself when it fits).
    static void FitSize(int& w, int& h, const PictureLimits& limits);
};

}  // namespace engine
