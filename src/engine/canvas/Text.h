// A canvas text: font, size, alignment, line spacing, wrapping, and its layout in the rectangle
// (rebuilt only when the text, the settings or the rectangle's size change). Rich text is off
// unless the text enables it, so texts from outside (names, server texts) stay plain.
#pragma once

#include <string>

#include "engine/canvas/Graphic.h"
#include "engine/text/TextLayout.h"

namespace engine {

class Text : public Graphic {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    DrawKind Kind() const override { return DrawKind::CanvasText; }

    const std::string& text() const { return m_Text; }
    void SetText(std::string text);
    // Setting any of these marks the layout stale.
    TextSettings& Settings() {
        m_Dirty = true;
        return m_Settings;
    }
    const TextSettings& settings() const { return m_Settings; }

    // The layout for the current rectangle.
    const TextLayout& Layout() const;
    float preferredWidth() const;
    // Height when laid out at the rectangle's width.
    float preferredHeight() const;

private:
    std::string m_Text;
    mutable TextSettings m_Settings;
    mutable TextLayout m_Layout;
    mutable bool m_Dirty = true;
    mutable glm::vec2 m_LaidFor{-1, -1};
};

}  // namespace engine
