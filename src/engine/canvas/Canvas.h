// The root of a canvas drawn over the screen: a scaler to the 1920x1080 reference that matches
// the screen's width, height or between (0 width, 1 height), the layout pass over its
// rectangles, the draw items of its graphics in hierarchy order (later siblings on top), and
// the hit test that finds the topmost graphic under a screen point.
#pragma once

#include <glm/vec2.hpp>
#include <vector>

#include "engine/GameObject.h"
#include "engine/canvas/RectTransform.h"
#include "engine/render/DrawList.h"

namespace engine {

class Canvas : public Component {
public:
    ~Canvas() override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Canvas>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    int sortingOrder = 0;
    glm::vec2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 1;  // 0 width, 1 height
    bool scaleWithScreenSize = true;

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // The canvas's size in its own units (1080 high when it matches the height).
    glm::vec2 size() const;
    // Converts a screen point to canvas units from the lower-left corner.
    glm::vec2 ScreenToCanvas(const glm::vec2& screen) const;

    // Places every rectangle below the root; runs before drawing and before hit tests.
    void Layout();
    // Appends the draw items of the active graphics in drawing order.
    void CollectDraws(std::vector<DrawItem>& out, uint32_t& sequence) const;
    // The topmost active graphic that is a hit target at the point and not clipped away or in a
    // group that lets hits through; null when none.
    GameObject* Raycast(const glm::vec2& screen) const;

protected:
    void OnAttached() override;
};

}  // namespace engine
