// A sprite in the scene: its picture, tint, and a draw mode. Simple draws the picture at its
// own size; sliced draws it at `size` (units) keeping the nine-slice borders (bar lines, the
// judge line, masks).
#pragma once

#include <glm/vec2.hpp>
#include <memory>

#include "engine/render/IColorTarget.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

class SpriteRenderer : public Renderer, public IColorTarget {
public:
    enum class DrawMode { Simple, Sliced };

    std::unique_ptr<Component> Clone() const override { return std::make_unique<SpriteRenderer>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    std::shared_ptr<const Sprite> sprite;
    Color color{1, 1, 1, 1};
    DrawMode drawMode = DrawMode::Simple;
    glm::vec2 size{1, 1};
    bool flipX = false, flipY = false;

    Color GetColor() const override { return color; }
    void SetColor(const Color& c) override { color = c; }

    // Drawn size in units.
    glm::vec2 DrawSize() const;
    DrawKind Kind() const override { return DrawKind::Sprite; }
    bool HasContent() const override { return sprite != nullptr && color.a > 0; }
    void Describe(DrawItem& item) const override;
};

}  // namespace engine
