// Draws the demo movie's frames (raw RGB, top row first, one frame after the other) and the demo
// background picture (a binary PPM) of tools/DemoMovie.h, for Debian's ffmpeg to encode at build
// time. The build states the movie's size and rate to ffmpeg and to this tool, which refuses to
// draw when they differ from what the tests read back.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "DemoMovie.h"

namespace {

bool Write(const std::string& file, const std::string& header, int frames, int width, int height,
           auto pixel) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> row(static_cast<size_t>(width) * 3);
    for (int f = 0; f < frames && out; ++f) {
        for (int y = 0; y < height && out; ++y) {
            for (int x = 0; x < width; ++x) {
                const demomovie::Rgb c = pixel(f, x, y);
                row[static_cast<size_t>(x) * 3] = static_cast<char>(c.r);
                row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(c.g);
                row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(c.b);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    out.close();
    if (!out) std::cerr << "make_demo_media: cannot write " << file << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace demomovie;
    std::string frames, picture, size, rate;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--frames") {
            frames = argv[i + 1];
        } else if (flag == "--picture") {
            picture = argv[i + 1];
        } else if (flag == "--size") {
            size = argv[i + 1];
        } else if (flag == "--rate") {
            rate = argv[i + 1];
        } else {
            frames.clear();
            break;
        }
    }
    const std::string ownSize = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string ownRate = std::to_string(kFrameRate);
    if (frames.empty() || picture.empty() || argc % 2 == 0) {
        std::cerr << "usage: chipfall-make-demo-media --frames MOVIE.rgb --picture PICTURE.ppm --size "
                  << ownSize << " --rate " << ownRate << "\n";
        return 2;
    }
    if (size != ownSize || rate != ownRate) {
        std::cerr << "make_demo_media: the build asks for " << size << " at " << rate << " frames a second; "
                  << "the movie is " << ownSize << " at " << ownRate << "\n";
        return 2;
    }
    const std::string ppm =
        "P6\n" + std::to_string(kPictureWidth) + " " + std::to_string(kPictureHeight) + "\n255\n";
    const bool ok = Write(frames, "", kFrames, kWidth, kHeight,
                          [](int f, int x, int y) { return MoviePixel(f, x, y); }) &&
                    Write(picture, ppm, 1, kPictureWidth, kPictureHeight,
                          [](int, int x, int y) { return PicturePixel(x, y); });
    return ok ? 0 : 1;
}
