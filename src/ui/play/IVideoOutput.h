// Where the background layer (Video) is drawn: the window's renderer, or nothing without a window.
#pragma once

#include <memory>

#include "engine/Color.h"

namespace engine {
class StreamTexture;
struct Texture;
}  // namespace engine

class IVideoOutput {
public:
    virtual ~IVideoOutput() = default;
    // Each frame: the picture and the movie to show (either may be null) with their colours.
    virtual void Present(const std::shared_ptr<const engine::Texture>& picture,
                         const engine::Color& pictureColor,
                         const std::shared_ptr<engine::StreamTexture>& movie,
                         const engine::Color& movieColor) = 0;
};
