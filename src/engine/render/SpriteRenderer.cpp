// Sprite sizes and layout fields.
#include "engine/render/SpriteRenderer.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

// Loads a sprite's look from layout fields and reports its drawn size and tint for the draw list.
void SpriteRenderer::ReadLayout(LayoutFields& fields) {
    ReadRendererFields(fields);
    if (const auto* s = fields.Raw("sprite")) sprite = Sprite::FromJson(*s);
    fields.Get("color", color);
    std::string mode;
    fields.Get("drawMode", mode);
    if (mode == "sliced") drawMode = DrawMode::Sliced;
    fields.Get("size", size);
    fields.Get("flipX", flipX);
    fields.Get("flipY", flipY);
}

glm::vec2 SpriteRenderer::DrawSize() const {
    if (drawMode == DrawMode::Sliced) return size;
    // A 200 by 100 pixel rectangle at 100 pixels per unit gives 2 by 1; no sprite gives zero.
    return sprite ? sprite->SizeInUnits() : glm::vec2(0);
}

void SpriteRenderer::Describe(DrawItem& item) const {
    Renderer::Describe(item);
    item.color = color;
}

}  // namespace engine
