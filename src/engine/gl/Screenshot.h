// The frame being drawn, read back as RGBA8 rows top row first, and written to a PNG file.
#pragma once

#include <filesystem>
#include <glm/vec2.hpp>
#include <string>

#include "engine/gl/PictureDecoder.h"

namespace engine {

class Screenshot {
public:
    // Main thread, context current: the back buffer of the given size, before the swap.
    static Picture Capture(glm::ivec2 size);
    // False with a logged error when the file cannot be written.
    static bool SavePng(const Picture& picture, const std::filesystem::path& file);
};

}  // namespace engine
