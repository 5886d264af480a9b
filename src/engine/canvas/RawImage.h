// A canvas picture of a texture drawn as it is, with a rectangle of its texture coordinates (the
// video layer).
#pragma once

#include <glm/vec4.hpp>
#include <memory>

#include "engine/canvas/Graphic.h"
#include "engine/render/Texture.h"

namespace engine {

// A texture drawn as it is, with a rectangle of its texture coordinates (the video layer).
class RawImage : public Graphic {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<RawImage>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    DrawKind Kind() const override { return DrawKind::CanvasRawImage; }

    std::shared_ptr<const Texture> texture;
    glm::vec4 uvRect{0, 0, 1, 1};
};

}  // namespace engine
