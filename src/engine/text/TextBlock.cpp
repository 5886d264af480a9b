// Text layout on demand.
#include "engine/text/TextBlock.h"

#include <algorithm>

#include "engine/layout/LayoutFields.h"

namespace engine {

// Caches a text layout and rebuilds it when it is next asked for, if the text, fields, box size,
// colour or measurer have changed. Setting the text or reading fields only raises the dirty flag;
// the layout call compares the rest with what it was last built for. Text that does not wrap may
// be shrunk to the box width after a first build at full size.
void TextBlock::SetText(std::string_view text) {
    if (text == m_Text) return;
    m_Text.assign(text);
    m_Dirty = true;
}

const TextLayout& TextBlock::Layout(glm::vec2 size, const Color& color, const ITextMeasurer& measurer) const {
    if (m_Dirty || size != m_LaidFor || color != m_Settings.color || &measurer != m_Measurer) {
        m_Settings.color = color;
        m_Layout.Build(m_Text, m_Settings, size.x, size.y, measurer);
        // The first build supplies the width to compare; a minimum size of zero turns shrinking
        // off.
        if (!m_Settings.wrap && m_Settings.minFontSize > 0 && size.x > 0 &&
            m_Layout.PreferredWidth() > size.x)
            Shrink(size, measurer);
        m_LaidFor = size;
        m_Measurer = &measurer;
        m_Dirty = false;
    }
    return m_Layout;
}

// Works on a copy of the settings, so the configured font size stays and a wider box later starts
// from it again.
void TextBlock::Shrink(glm::vec2 size, const ITextMeasurer& measurer) const {
    TextSettings fitted = m_Settings;
    // Widths grow with the size nearly in proportion; hinting can leave a line a little wide, so a
    // second or third pass takes the rest.
    for (int pass = 0;
         pass < 3 && m_Layout.PreferredWidth() > size.x && fitted.fontSize > m_Settings.minFontSize; ++pass) {
        // Text 200 wide in a box of 100 goes from size 40 to 20; later passes aim 3 percent lower.
        const float scale = size.x / m_Layout.PreferredWidth() * (pass == 0 ? 1.0f : 0.97f);
        // Once the minimum is reached the loop ends, even if the text is still too wide.
        fitted.fontSize = std::max(m_Settings.minFontSize, fitted.fontSize * scale);
        m_Layout.Build(m_Text, fitted, size.x, size.y, measurer);
    }
}

void TextBlock::ReadFields(LayoutFields& fields) {
    std::string text = m_Text;
    fields.Get("text", text);
    SetText(text);
    fields.Get("font", m_Settings.font);
    fields.Get("fontSize", m_Settings.fontSize);
    fields.Get("minFontSize", m_Settings.minFontSize);
    fields.Get("lineSpacing", m_Settings.lineSpacing);
    fields.Get("wrap", m_Settings.wrap);
    fields.Get("richText", m_Settings.richText);
    std::string a;
    fields.Get("alignment", a);
    m_Settings.alignment = TextAnchorFromName(a, m_Settings.alignment);
    // SetText raises the flag only for a different text, and the other fields are written
    // directly, so it is raised here in any case.
    m_Dirty = true;
}

}  // namespace engine
