// Layout groups' common fields and placing.
#include "engine/canvas/LayoutGroup.h"

#include "engine/canvas/Text.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

void LayoutGroup::PlaceAtTopLeft(RectTransform& child, const glm::vec2& topLeft, const glm::vec2& size) {
    child.anchorMin = child.anchorMax = {0, 1};
    child.sizeDelta = size;
    child.anchoredPosition = {topLeft.x + size.x * child.pivot.x, -topLeft.y - size.y * (1 - child.pivot.y)};
}

glm::vec2 PreferredSizeOf(const RectTransform& rt) {
    if (const auto* g = rt.gameObject().GetComponent<LayoutGroup>()) return g->PreferredSize(rt);
    if (const auto* t = rt.gameObject().GetComponent<Text>())
        return {t->preferredWidth(), t->preferredHeight()};
    return rt.rect().size().x > 0 || rt.rect().size().y > 0 ? rt.rect().size() : rt.sizeDelta;
}

void LayoutGroup::ReadGroupFields(LayoutFields& fields) {
    glm::vec4 p{padding.left, padding.right, padding.top, padding.bottom};
    fields.Get("padding", p);  // left, right, top, bottom
    padding = {p.x, p.y, p.z, p.w};
    std::string a;
    fields.Get("childAlignment", a);
    childAlignment = TextAnchorFromName(a, childAlignment);
}

}  // namespace engine
