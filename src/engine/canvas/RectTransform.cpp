// Rectangles from anchors, pivot and offsets.
#include "engine/canvas/RectTransform.h"

#include <glm/matrix.hpp>

#include "engine/layout/LayoutFields.h"

namespace engine {

// Turns anchors, pivot and offsets into a rectangle and a position in the parent's frame. The
// fields set here or from code are only inputs: m_Rect and the transform follow when ApplyLayout
// runs with the parent's rectangle. Corner and hit queries then combine m_Rect with the transform,
// so they answer for the last layout.
void RectTransform::ReadLayout(LayoutFields& fields) {
    fields.Get("anchorMin", anchorMin);
    fields.Get("anchorMax", anchorMax);
    fields.Get("pivot", pivot);
    fields.Get("anchoredPosition", anchoredPosition);
    fields.Get("sizeDelta", sizeDelta);
    fields.Get("positionFromTransform", positionFromTransform);
    bool stretch = false;
    fields.Get("stretch", stretch);
    // Applied last, so it replaces the anchors, position and size read above.
    if (stretch) StretchToParent();
}

void RectTransform::SetOffsets(const glm::vec2& omin, const glm::vec2& omax) {
    sizeDelta = omax - omin;
    anchoredPosition = omin + sizeDelta * pivot;
}

void RectTransform::StretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    SetOffsets({0, 0}, {0, 0});
}

// Takes the anchors' span off the wanted size: 300 in a parent 400 wide with anchors 0 to 1 stores
// -100. The parent's size is from its last layout, and counts as 0 without a RectTransform.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis < 0 || axis > 1) return;
    GameObject* p = gameObject().parent();
    const RectTransform* pr = p ? p->GetComponent<RectTransform>() : nullptr;
    const float parentSize = pr ? pr->rect().size()[axis] : 0;
    sizeDelta[axis] = size - parentSize * (anchorMax[axis] - anchorMin[axis]);
}

// For example, on x, a parent from -200 to 200, anchors 0 to 0.5, pivot 0.5, sizeDelta -20 and
// anchoredPosition 10 give size 180, reference point -100 and local position -90.
void RectTransform::ApplyLayout(const Rect& parent) {
    const glm::vec2 psize = parent.size();
    const glm::vec2 size = psize * (anchorMax - anchorMin) + sizeDelta;
    const glm::vec2 ref = parent.min() + psize * (anchorMin + (anchorMax - anchorMin) * pivot);
    const glm::vec2 local = ref + anchoredPosition;
    m_Rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    if (positionFromTransform) return;
    const glm::vec3 p = transform().localPosition();
    // Written only on a difference, so a settled layout leaves the transform alone; z is kept.
    if (p.x != local.x || p.y != local.y) transform().SetLocalPosition({local.x, local.y, p.z});
}

void RectTransform::GetWorldCorners(glm::vec3 (&c)[4]) const {
    const Transform& t = transform();
    c[0] = t.TransformPoint({m_Rect.x, m_Rect.y, 0});
    c[1] = t.TransformPoint({m_Rect.x, m_Rect.y + m_Rect.height, 0});
    c[2] = t.TransformPoint({m_Rect.x + m_Rect.width, m_Rect.y + m_Rect.height, 0});
    c[3] = t.TransformPoint({m_Rect.x + m_Rect.width, m_Rect.y, 0});
}

glm::vec2 RectTransform::ScreenToLocal(const glm::vec2& screen) const {
    return glm::vec2(transform().InverseTransformPoint({screen.x, screen.y, 0}));
}

}  // namespace engine
