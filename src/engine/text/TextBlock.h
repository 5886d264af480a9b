// A text with its settings and its layout, laid out again only when the text, a setting, the box,
// the base colour or the measurer changed: what canvas texts and texts in the scene share.
#pragma once

#include <glm/vec2.hpp>
#include <string>
#include <string_view>

#include "engine/Color.h"
#include "engine/text/TextLayout.h"

namespace engine {

class ITextMeasurer;
class LayoutFields;

class TextBlock {
public:
    const std::string& text() const { return m_Text; }
    // Keeps the old text's storage, so that a text set every frame allocates only to grow.
    void SetText(std::string_view text);
    // Handing out the settings marks the layout stale.
    TextSettings& Settings() {
        m_Dirty = true;
        return m_Settings;
    }
    const TextSettings& settings() const { return m_Settings; }

    // The layout in a box of `size` text units (see TextLayout::Build), glyphs in `color` where
    // rich text sets none.
    const TextLayout& Layout(glm::vec2 size, const Color& color, const ITextMeasurer& measurer) const;

    // "text", "font", "fontSize", "minFontSize", "lineSpacing", "wrap", "richText" and "alignment"
    // ("upperLeft", "middleCenter", ...).
    void ReadFields(LayoutFields& fields);

private:
    // Lays the text out again at the largest size down to minFontSize at which its widest line fits.
    void Shrink(glm::vec2 size, const ITextMeasurer& measurer) const;

    std::string m_Text;
    mutable TextSettings m_Settings;
    mutable TextLayout m_Layout;
    mutable bool m_Dirty = true;
    mutable glm::vec2 m_LaidFor{-1, -1};
    mutable const ITextMeasurer* m_Measurer = nullptr;
};

}  // namespace engine
