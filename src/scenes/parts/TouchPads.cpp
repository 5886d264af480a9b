// Touches on the 3D lane scenes' pads.
#include "scenes/parts/TouchPads.h"

#include <string>

#include "engine/Runtime.h"
#include "engine/input/PointerInput.h"
#include "engine/scene/Camera.h"
#include "game/GameRun.h"
#include "scenes/parts/TouchPadMap.h"

namespace {

// Plays pads from touches by handing the names of the hit object and its parent to Send, which
// looks up the pad and passes it on at once. Nothing is kept between calls, and a touch counts
// only in its Began phase, so holding or dragging a finger plays nothing more.
constexpr float kRayReach = 1000;

}  // namespace

void TouchPads::SendTouches(engine::Runtime& rt, const engine::Camera& camera, GameRun& run) {
    for (const engine::Touch& touch : rt.Pointer().Touches()) {
        if (touch.phase != engine::TouchPhase::Began) continue;
        engine::RaycastHit hit;
        if (!rt.Scene().Raycast(camera.ScreenPointToRay(touch.position), kRayReach, hit)) continue;
        // The collider's parent is the lane. Without one the lane name is empty and PadOf falls
        // back to HH.
        const engine::GameObject* parent = hit.gameObject ? hit.gameObject->parent() : nullptr;
        Send(run, parent ? parent->name() : std::string(),
             hit.gameObject ? hit.gameObject->name() : std::string());
    }
}

void TouchPads::Send(GameRun& run, std::string_view lane, std::string_view fore) {
    run.Logic(LogicType::Game)
        .OnPadEvent(EInputDevice::Keyboard, 0, TouchPadMap::PadOf(lane, fore), 0, 127, -1);
}
