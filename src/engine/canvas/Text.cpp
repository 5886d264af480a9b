// Canvas text in its rectangle.
#include "engine/canvas/Text.h"

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Passes the layout fields to the graphic base and the text block, and lets the block lay out the
// text on demand.
void Text::ReadLayout(LayoutFields& fields) {
    ReadGraphicFields(fields);
    m_Block.ReadFields(fields);
}

// Without a RectTransform the size is zero. The preferred sizes come from this same layout, so
// they depend on the current rectangle.
const TextLayout& Text::Layout() const {
    const RectTransform* rt = rectTransform();
    return m_Block.Layout(rt ? rt->rect().size() : glm::vec2(0), color, runtime().TextMeasurer());
}

float Text::preferredWidth() const { return Layout().PreferredWidth(); }

float Text::preferredHeight() const { return Layout().PreferredHeight(); }

}  // namespace engine
