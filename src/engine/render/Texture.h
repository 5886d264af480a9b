// A picture the renderer will upload: named by its resource path, with its size in pixels. The
// headless build only carries the description; the GL renderer keeps the texture behind it. A
// picture decoded by code (a skin from storage) carries its pixels, which the renderer uploads
// the first time it draws the name.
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
    // RGBA8 rows, top row first, width × height of them; null for a file under the texture folder.
    std::shared_ptr<const std::vector<uint8_t>> pixels;
};

}  // namespace engine
