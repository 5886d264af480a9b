// Canvas text layout on demand.
#include "engine/canvas/Text.h"

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

void Text::ReadLayout(LayoutFields& fields) {
    ReadGraphicFields(fields);
    fields.Get("text", m_Text);
    fields.Get("font", m_Settings.font);
    fields.Get("fontSize", m_Settings.fontSize);
    fields.Get("lineSpacing", m_Settings.lineSpacing);
    fields.Get("wrap", m_Settings.wrap);
    fields.Get("richText", m_Settings.richText);
    std::string a;
    fields.Get("alignment", a);
    static constexpr const char* kNames[] = {"upperLeft",  "upperCenter",  "upperRight",
                                             "middleLeft", "middleCenter", "middleRight",
                                             "lowerLeft",  "lowerCenter",  "lowerRight"};
    for (int i = 0; i < 9; ++i) {
        if (a == kNames[i]) m_Settings.alignment = static_cast<TextAnchor>(i);
    }
    m_Dirty = true;
}

void Text::SetText(std::string text) {
    if (text == m_Text) return;
    m_Text = std::move(text);
    m_Dirty = true;
}

const TextLayout& Text::Layout() const {
    const RectTransform* rt = rectTransform();
    const glm::vec2 size = rt ? rt->rect().size() : glm::vec2(0);
    if (m_Dirty || size != m_LaidFor) {
        m_Settings.color = color;
        m_Layout.Build(m_Text, m_Settings, size.x, size.y, runtime().TextMeasurer());
        m_LaidFor = size;
        m_Dirty = false;
    }
    return m_Layout;
}

float Text::preferredWidth() const { return Layout().PreferredWidth(); }

float Text::preferredHeight() const { return Layout().PreferredHeight(); }

}  // namespace engine
