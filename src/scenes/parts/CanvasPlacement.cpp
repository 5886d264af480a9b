// Hanging a canvas scene and hitting its buttons.
#include "scenes/parts/CanvasPlacement.h"

#include <cmath>

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"

namespace {

// Attaches a scene's layout beneath the main canvas and supplies the unit scale and circle test
// for its buttons. Track puts a guard component on the layout that shares a pointer cell with the
// caller. The guard nulls that cell when the layout is destroyed, so a holder has to look through
// the cell at each use instead of keeping the raw pointer.
class LayoutGuard : public engine::Component {
public:
    std::shared_ptr<engine::GameObject*> ref;
    void OnDestroy() override {
        if (ref) *ref = nullptr;
    }
};

}  // namespace

std::shared_ptr<engine::GameObject*> CanvasPlacement::Track(engine::GameObject& layout) {
    auto& guard = layout.AddComponent<LayoutGuard>();
    guard.ref = std::make_shared<engine::GameObject*>(&layout);
    return guard.ref;
}

bool CanvasPlacement::HangFirstOnMainCanvas(engine::GameObject& layout) {
    engine::GameObject* canvas = layout.runtime().FindWithTag("MainCanvas");
    if (!canvas) return false;
    layout.SetParent(canvas);
    auto* rect = layout.GetComponent<engine::RectTransform>();
    if (!rect) rect = &layout.AddComponent<engine::RectTransform>();
    rect->StretchToParent();
    rect->anchoredPosition = {0, 0};
    layout.transform().SetLocalScale({1, 1, 1});
    layout.SetAsFirstSibling();
    return true;
}

float CanvasPlacement::UnitsPerPixel(const engine::Runtime& runtime) {
    const int h = runtime.ScreenHeight();
    // A screen 720 pixels high gives 1.5 units per pixel.
    return h > 0 ? kCanvasHeight / static_cast<float>(h) : 1.0f;
}

bool CanvasPlacement::InCircle(const glm::vec2& point, const glm::vec2& centre, float diameter) {
    const glm::vec2 d = point - centre;
    // A diameter of 200 accepts a distance of 99 and refuses exactly 100.
    return std::sqrt(d.x * d.x + d.y * d.y) < diameter * 0.5f;
}
