// The two-drum scene's buttons.
#include "scenes/TaiGuTouch.h"

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "game/BaseGameLogic.h"
#include "game/GameRun.h"
#include "scenes/parts/CanvasPlacement.h"

namespace {

// Turns a pointer-down into a pad event: the screen point is converted to canvas units, tested
// against the bass drum's circle and then the snare's, and a match goes to the current run's
// logic. A press that hits neither button, or comes while there is no run, does nothing.
bool Hits(const engine::GameObject* button, const glm::vec2& point) {
    if (!button) return false;
    const auto* rect = button->GetComponent<engine::RectTransform>();
    const glm::vec3 c = button->transform().localPosition();
    return rect && CanvasPlacement::InCircle(point, {c.x, c.y}, rect->sizeDelta.x);
}

}  // namespace

std::optional<EPad> TaiGuTouch::PadAt(const glm::vec2& screen) const {
    const auto& rt = runtime();
    const float s = CanvasPlacement::UnitsPerPixel(rt);
    // On a 1920 by 1080 screen s is 1, so a press at {960, 200} becomes {0, 200}.
    const glm::vec2 point{s * (screen.x - static_cast<float>(rt.ScreenWidth()) * 0.5f), s * screen.y};
    if (Hits(m_ButtonBD, point)) return EPad::BD;
    if (Hits(m_ButtonSD, point)) return EPad::SD;
    return std::nullopt;
}

void TaiGuTouch::OnPointerDown(engine::PointerEventData& e) {
    GameRun* run = GameRun::m_Run.get();
    if (!run) return;
    if (const auto pad = PadAt(e.position)) {
        run->Logic(LogicType::Game).OnPadEvent(EInputDevice::Keyboard, 0, *pad, 0, 127, -1);
    }
}
