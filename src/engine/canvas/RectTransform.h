// A canvas object's rectangle: anchors in the parent's rectangle (0..1), a pivot (0..1 of its
// own), the anchored position of the pivot from the anchors' reference point, and the size
// delta added to the anchors' span. The canvas lays rectangles out each frame and writes the
// position into the object's transform; rect() is in the object's own frame, origin at pivot.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/GameObject.h"

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(const glm::vec2& p) const {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
};

class RectTransform : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<RectTransform>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0, 0};
    glm::vec2 sizeDelta{100, 100};
    // The layout pass sizes the rectangle but leaves the position to code (moving pieces: chips,
    // flights, grid cells).
    bool positionFromTransform = false;

    // Offsets of the lower-left and upper-right corners from their anchors.
    glm::vec2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    glm::vec2 offsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1) - pivot); }
    void SetOffsets(const glm::vec2& offsetMin, const glm::vec2& offsetMax);
    // Anchors at the parent's corners, offsets zero: the rectangle covers its parent.
    void StretchToParent();
    // The size along one axis (0 x, 1 y) whatever the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // As of the last layout: the rectangle in this object's frame, and in the parent's frame.
    const Rect& rect() const { return m_Rect; }
    // Corners in world (screen pixel) space: lower left, upper left, upper right, lower right.
    void GetWorldCorners(glm::vec3 (&corners)[4]) const;
    // A screen point in this rectangle's frame.
    glm::vec2 ScreenToLocal(const glm::vec2& screen) const;
    bool ContainsScreenPoint(const glm::vec2& screen) const { return m_Rect.Contains(ScreenToLocal(screen)); }

    // The layout pass: computes this rectangle inside the parent's and places the transform.
    void ApplyLayout(const Rect& parentRect);

private:
    Rect m_Rect;
};

}  // namespace engine
