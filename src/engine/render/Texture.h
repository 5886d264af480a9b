// A picture the renderer will upload: named by its resource path, with its size in pixels. The
// headless build only carries the description; the GL renderer keeps the texture behind it. A
// picture the program decoded itself (a preview, a skin picture) carries its pixels, and the GL
// texture made from them lives as long as this description does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    // RGBA8, top row first, width × height × 4 bytes; null for a picture the renderer loads by name.
    std::shared_ptr<const std::vector<uint8_t>> pixels;
};

}  // namespace engine
