// A canvas text: font, size, alignment, line spacing, wrapping, and its layout in the rectangle
// (rebuilt only when the text, the settings, the colour or the rectangle's size change). Rich
// text is off unless the text enables it, so texts from outside (names, server texts) stay plain.
#pragma once

#include <string>
#include <string_view>

#include "engine/canvas/Graphic.h"
#include "engine/text/TextBlock.h"

namespace engine {

class Text : public Graphic {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    DrawKind Kind() const override { return DrawKind::CanvasText; }

    const std::string& text() const { return m_Block.text(); }
    void SetText(std::string_view text) { m_Block.SetText(text); }
    // Setting any of these marks the layout stale.
    TextSettings& Settings() { return m_Block.Settings(); }
    const TextSettings& settings() const { return m_Block.settings(); }

    // The layout for the current rectangle; glyphs carry the text's colour unless rich text
    // gives them another.
    const TextLayout& Layout() const;
    float preferredWidth() const;
    // Height when laid out at the rectangle's width.
    float preferredHeight() const;

private:
    TextBlock m_Block;
};

}  // namespace engine
