// A picture the renderer will upload: named by its resource path, with its size in pixels. The
// headless build only carries the description; the GL renderer keeps the texture behind it.
#pragma once

#include <string>

namespace engine {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
};

}  // namespace engine
