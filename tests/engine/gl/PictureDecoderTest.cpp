// Pictures made here (PNG, JPEG, BMP written by SDL; a GIF header by hand): their sizes are read
// from the header, their pixels come out top row first, and pictures from outside that are too
// large are refused before decoding or scaled down after it.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gl/PictureDecoder.h"

namespace {

using engine::PictureDecoder;
using engine::PictureLimits;

// A w × h picture: red rises to the right, green downwards; the top-left pixel is blue.
SDL_Surface* Gradient(int w, int h) {
    // RGBA32 means the bytes lie in memory as red, green, blue, alpha on either endianness, so
    // p[0] to p[3] below are the channels in that order.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by pitch, not by w * 4, because SDL may pad a row.
            uint8_t* p = px + y * s->pitch + x * 4;
            // The divisor is at least 1, so a picture one pixel wide or high does not divide by
            // zero; with w = 4 the reds are 0, 85, 170 and 255.
            p[0] = static_cast<uint8_t>(255 * x / std::max(1, w - 1));
            p[1] = static_cast<uint8_t>(255 * y / std::max(1, h - 1));
            p[2] = x == 0 && y == 0 ? 255 : 0;
            p[3] = 255;
        }
    }
    return s;
}

enum class Format { Png, Jpeg, Bmp };

// Writes a Gradient into a memory stream and cuts the buffer to the bytes written; the surface is
// owned and freed here.
std::vector<uint8_t> Encode(int w, int h, Format f) {
    SDL_Surface* s = Gradient(w, h);
    // The memory stream cannot grow, so the buffer has room for the raw pixels plus 64 KiB: 300 x
    // 100 gets 120000 + 65536 bytes.
    std::vector<uint8_t> buf(static_cast<size_t>(w) * h * 4 + 65536);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    // Stays -1, and so fails the check below, if a new format gets no branch here.
    int rc = -1;
    if (f == Format::Png) rc = IMG_SavePNG_RW(s, rw, 0);
    if (f == Format::Jpeg) rc = IMG_SaveJPG_RW(s, rw, 0, 95);
    if (f == Format::Bmp) rc = SDL_SaveBMP_RW(s, rw, 0);
    // The position after writing is taken as the encoded size, so it must be read before the
    // stream is closed; the 0 passed to each writer keeps it open until then.
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    EXPECT_EQ(rc, 0);
    buf.resize(static_cast<size_t>(size));
    return buf;
}

// GIF stores each side as 16 bits, low byte first: 300 becomes 0x2C, 0x01. Sides must stay below
// 65536.
std::vector<uint8_t> GifHeader(int w, int h) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    b.push_back(static_cast<uint8_t>(w & 0xFF));
    b.push_back(static_cast<uint8_t>(w >> 8));
    b.push_back(static_cast<uint8_t>(h & 0xFF));
    b.push_back(static_cast<uint8_t>(h >> 8));
    b.resize(16, 0);
    return b;
}

// A PNG whose header states a size of its own choosing, with nothing decodable behind it.
std::vector<uint8_t> PngClaiming(uint32_t w, uint32_t h) {
    // In a PNG the width starts at byte 16 (8 of signature, 4 of length, 4 of chunk type) and the
    // height at 20. The chunk's checksum stays that of the 2 x 2 picture.
    std::vector<uint8_t> b = Encode(2, 2, Format::Png);
    for (int i = 0; i < 4; ++i) {
        b[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        b[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return b;
}

TEST(PictureDecoder, ReadsTheSizeFromTheHeader) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool known;
        int w, h;
        const char* why;
    };
    std::vector<uint8_t> cut = Encode(37, 11, Format::Png);
    // Twenty bytes hold the width but end just before the height.
    cut.resize(20);
    const std::string text = "just some text, not a picture";
    const Case cases[] = {
        {Encode(37, 11, Format::Png), true, 37, 11, "PNG: the IHDR chunk"},
        {Encode(37, 11, Format::Jpeg), true, 37, 11, "JPEG: the frame header after other segments"},
        {Encode(37, 11, Format::Bmp), true, 37, 11, "BMP"},
        {GifHeader(300, 2), true, 300, 2, "GIF: the logical screen"},
        {cut, false, 0, 0, "a PNG cut short inside its header"},
        {std::vector<uint8_t>(text.begin(), text.end()), false, 0, 0, "not a picture"},
        {{}, false, 0, 0, "nothing at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Starting at -1 exposes a probe that reports success without setting the sizes.
        int w = -1, h = -1;
        EXPECT_EQ(PictureDecoder::ProbeSize(c.bytes, w, h), c.known);
        if (c.known) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

TEST(PictureDecoder, GivesPixelsTopRowFirst) {
    const auto png = Encode(4, 3, Format::Png);
    const auto pic = PictureDecoder::Decode(png, PictureLimits{});
    ASSERT_TRUE(pic.ok()) << pic.error;
    ASSERT_EQ(pic.width, 4);
    ASSERT_EQ(pic.height, 3);
    auto at = [&](int x, int y) { return &pic.rgba[static_cast<size_t>(y * 4 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[2], 255) << "the blue pixel is the first";
    EXPECT_EQ(at(3, 0)[0], 255) << "red at the right";
    EXPECT_EQ(at(0, 2)[1], 255) << "green at the bottom row, the last";
    // In an upside-down picture the blue pixel would sit here.
    EXPECT_EQ(at(0, 2)[2], 0);
}

TEST(PictureDecoder, KeepsOutsidePicturesWithinTheLimits) {
    struct Case {
        std::vector<uint8_t> bytes;
        PictureLimits limits;
        bool ok;
        int w, h;
        const char* error;
        const char* why;
    };
    PictureLimits roomy;
    PictureLimits fewPixels;
    // The picture has 30000 pixels, so both sides shrink by sqrt(3000 / 30000) = 0.316: 94.9 x
    // 31.6, cut to 94 x 31, which is 2914 pixels.
    fewPixels.maxPixels = 3000;
    PictureLimits smallGl;
    // 300 wide has to shrink to 64, and 100 * 64 / 300 = 21.3 gives the height of 21.
    smallGl.maxSide = 64;
    PictureLimits tinyFile;
    tinyFile.maxFileBytes = 100;
    const Case cases[] = {
        {Encode(300, 100, Format::Png), roomy, true, 300, 100, "", "within every limit it is kept as it is"},
        {Encode(300, 100, Format::Png), fewPixels, true, 94, 31, "",
         "over the pixel budget: scaled, same shape"},
        {Encode(300, 100, Format::Jpeg), smallGl, true, 64, 21, "",
         "wider than GL allows: scaled to its side"},
        {PngClaiming(100000, 100000), roomy, false, 0, 0, "too large to decode",
         "a header claiming a huge picture is refused before decoding"},
        {PngClaiming(200, 200), roomy, false, 0, 0, "cannot decode", "a header with no picture behind it"},
        {Encode(300, 100, Format::Png), tinyFile, false, 0, 0, "too large", "a file over the byte limit"},
        {GifHeader(10, 10), roomy, false, 0, 0, "cannot decode", "a GIF with nothing after its header"},
        {{'x', 'y', 'z'}, roomy, false, 0, 0, "not a PNG", "an unknown format is not handed to the decoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto pic = PictureDecoder::Decode(c.bytes, c.limits);
        EXPECT_EQ(pic.ok(), c.ok) << pic.error;
        if (c.ok) {
            EXPECT_EQ(pic.width, c.w);
            EXPECT_EQ(pic.height, c.h);
            EXPECT_EQ(pic.rgba.size(), static_cast<size_t>(c.w) * c.h * 4);
        } else {
            EXPECT_NE(pic.error.find(c.error), std::string::npos) << pic.error;
            EXPECT_TRUE(pic.rgba.empty());
        }
    }
}

}  // namespace
