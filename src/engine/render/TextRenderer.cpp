// Scene texts.
#include "engine/render/TextRenderer.h"

#include <glm/common.hpp>

#include "engine/Runtime.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Reads a scene text's fields, lays it out through its text block and maps layout points into the
// object's frame.
void TextRenderer::ReadLayout(LayoutFields& fields) {
    ReadRendererFields(fields);
    m_Block.ReadFields(fields);
    fields.Get("color", color);
    fields.Get("size", size);
    fields.Get("pivot", pivot);
    fields.Get("pixelsPerUnit", pixelsPerUnit);
    // Written as a negation so that NaN is replaced too.
    if (!(pixelsPerUnit > 0)) pixelsPerUnit = 100;
}

const TextLayout& TextRenderer::Layout() const {
    return m_Block.Layout(glm::max(size, glm::vec2(0)), color, runtime().TextMeasurer());
}

glm::vec3 TextRenderer::ToLocal(const glm::vec2& p) const {
    // With size 200 by 100, a centred pivot and 100 text units per scene unit, layout point (0, 0)
    // lands at (-1, 0.5). A side of 0 drops the pivot term.
    const glm::vec2 box = glm::max(size, glm::vec2(0));
    const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    // The layout's y runs down from the box's top; the object's y runs up.
    return {(p.x - pivot.x * box.x) / ppu, ((1 - pivot.y) * box.y - p.y) / ppu, 0};
}

void TextRenderer::Describe(DrawItem& item) const {
    Renderer::Describe(item);
    item.color = color;
}

}  // namespace engine
