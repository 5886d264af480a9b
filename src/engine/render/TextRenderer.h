// A text in the scene (a label over a lane, a floating score): the canvas text's layout in a box
// of `size` text units, placed so that `pivot` (0..1 of the box) sits at the object's origin, and
// shrunk into the object's frame at `pixelsPerUnit` text units per scene unit. A side of 0 has
// no box: the text keeps its own extent there and the alignment places it around the pivot.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <string_view>

#include "engine/render/IColorTarget.h"
#include "engine/render/Renderer.h"
#include "engine/text/TextBlock.h"

namespace engine {

class TextRenderer : public Renderer, public IColorTarget {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<TextRenderer>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    Color color{1, 1, 1, 1};
    glm::vec2 size{0, 0};
    glm::vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;

    const std::string& text() const { return m_Block.text(); }
    void SetText(std::string_view text) { m_Block.SetText(text); }
    // Setting any of these marks the layout stale.
    TextSettings& Settings() { return m_Block.Settings(); }
    const TextSettings& settings() const { return m_Block.settings(); }
    // Glyph positions run from the box's upper-left corner, y down, in text units.
    const TextLayout& Layout() const;
    // A point of the layout in the object's own frame (z 0), where the renderer puts a glyph.
    glm::vec3 ToLocal(const glm::vec2& layoutPoint) const;

    Color GetColor() const override { return color; }
    void SetColor(const Color& c) override { color = c; }
    DrawKind Kind() const override { return DrawKind::Text; }
    bool HasContent() const override { return !text().empty() && color.a > 0; }
    void Describe(DrawItem& item) const override;

private:
    TextBlock m_Block;
};

}  // namespace engine
