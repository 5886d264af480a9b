// What the demo movie and the demo background picture show, pixel by pixel: the media generator
// draws them from here, and the video tests read the decoded frames back against it. Each second
// of the movie has a ground colour of its own, a white square crosses the middle band once a
// second, and the frame number stands along the bottom edge as eight cells, the most significant
// bit first, white for 1 and black for 0.
#pragma once

#include <cstdint>

namespace demomovie {

struct Rgb {
    uint8_t r, g, b;
};

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrameRate = 30;
constexpr int kSeconds = 8;
constexpr int kFrames = kFrameRate * kSeconds;

constexpr Rgb kGround[kSeconds] = {{200, 40, 40},  {40, 170, 60},  {40, 70, 200},  {220, 190, 40},
                                   {150, 50, 180}, {40, 170, 170}, {230, 120, 30}, {110, 110, 110}};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The frame number's cells: kBits of kBitWidth pixels, rows kBitTop to the bottom.
constexpr int kBits = 8;
constexpr int kBitWidth = kWidth / kBits;
constexpr int kBitTop = 150;

// The square: kSquare pixels wide, rows kSquareTop on, moving kSquareStep pixels a frame.
constexpr int kSquare = 32;
constexpr int kSquareTop = 60;
constexpr int kSquareLeft = 16;
constexpr int kSquareStep = 8;

constexpr Rgb GroundOf(int frame) { return kGround[(frame / kFrameRate) % kSeconds]; }
constexpr int SquareLeftOf(int frame) { return kSquareLeft + (frame % kFrameRate) * kSquareStep; }

constexpr Rgb MoviePixel(int frame, int x, int y) {
    if (y >= kBitTop) {
        const int bit = kBits - 1 - x / kBitWidth;
        return (frame >> bit) & 1 ? kWhite : kBlack;
    }
    const int left = SquareLeftOf(frame);
    if (y >= kSquareTop && y < kSquareTop + kSquare && x >= left && x < left + kSquare) return kWhite;
    return GroundOf(frame);
}

// The background picture: a sky from deep blue at the top to orange at the horizon, a pale sun
// and dark hills.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 360;

constexpr Rgb PicturePixel(int x, int y) {
    const int horizon = kPictureHeight * 2 / 3;
    // Hills: a gentle wave in whole pixels, above the horizon in places; the sun sets behind them.
    const int wave = ((x / 4) % 40 < 20 ? (x / 4) % 40 : 40 - (x / 4) % 40) * 2;
    if (y > horizon - wave) return {30, 40, 50};
    const int dx = x - kPictureWidth * 3 / 4, dy = y - horizon + 20;
    if (dx * dx + dy * dy < 40 * 40) return {255, 236, 180};
    const int t = y * 255 / horizon;
    return {static_cast<uint8_t>(20 + t * 220 / 255), static_cast<uint8_t>(30 + t * 110 / 255),
            static_cast<uint8_t>(120 - t * 80 / 255)};
}

}  // namespace demomovie
