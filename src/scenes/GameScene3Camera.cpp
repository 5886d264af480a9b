// The default lane scene's cameras: the presets and their tweens, the perspective and flat views,
// view modes and fever, reverse scroll, touch pads and the hold-and-drag zoom.
#include <algorithm>
#include <cmath>

#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/input/PointerInput.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"
#include "engine/tween/Tween.h"
#include "game/GameRun.h"
#include "game/RunServices.h"
#include "scenes/GameScene3.h"
#include "scenes/parts/SpCtrl.h"
#include "scenes/parts/TouchPads.h"

namespace {

// s is not held to 0..1 here, so the callers must keep it there. Between heights 7.34 and 4.41 an
// s of 0.5 gives 5.875.
float Lerp(float a, float b, float s) { return a + (b - a) * s; }

}  // namespace

void GameScene3::SwitchCameraFOV(CameraPosition type, float duration) {
    // Running tweens end first, even when the checks below return early, so an older preset cannot
    // go on pulling the camera away from the new one.
    m_Cam1Move.Kill();
    m_Cam2Move.Kill();
    m_Cam1Rot.Kill();
    m_Cam1Fov.Kill();
    if (!m_CameraAnim1 || !m_CameraAnim2 || !m_Camera1) return;
    const glm::vec3* pos = nullptr;
    const glm::vec3* rot = nullptr;
    float fov = m_Fov1;
    switch (type) {
        case CameraPosition::Default:
            pos = &m_Pos1, rot = &m_Rot1;
            break;
        case CameraPosition::Flip:
            pos = &m_Pos2, rot = &m_Rot2;
            break;
        case CameraPosition::TouchScreen:
            pos = &m_Pos3, rot = &m_Rot3, fov = m_Fov3;
            break;
        case CameraPosition::Mix:
            pos = &m_Pos4, rot = &m_Rot4;
            break;
        case CameraPosition::Fever:
            pos = &m_Pos5, rot = &m_Rot5;
            break;
    }
    if (!pos) return;
    engine::Transform& rig = m_CameraAnim1->transform();
    // Position and angle sit on two objects: the rig moves and its first child turns. A rig
    // without children still moves but keeps its angle.
    engine::GameObject* first = rig.gameObject().GetChild(0);
    const std::weak_ptr<int> alive = m_Alive;
    // The width is read once, at this call. While m_BarLineWidth is still 0 the rig is centred on
    // x 0, and a later width needs a new switch.
    m_Cam1Move = engine::Tween::MoveLocal(rig, {m_BarLineWidth / 2, pos->y, pos->z}, duration);
    m_Cam1Move.OnComplete([alive, this] {
        if (!alive.expired()) PadsAndChipsLookatCamera();
    });
    if (first) m_Cam1Rot = engine::Tween::RotateLocal(first->transform(), *rot, duration);
    m_Cam1Fov = engine::Tween::FieldOfView(*m_Camera1, fov, duration);
    // The flat rig has a z for these two presets only; Flip, TouchScreen and Fever give it no new
    // goal.
    if (type == CameraPosition::Default || type == CameraPosition::Mix) {
        engine::Transform& flat = m_CameraAnim2->transform();
        const glm::vec3 now = flat.localPosition();
        m_Cam2Move = engine::Tween::MoveLocal(
            flat, {now.x, now.y, type == CameraPosition::Default ? m_Cam2_1 : m_Cam2_2}, duration);
    }
}

void GameScene3::On3D(bool perspective) {
    // The flag must be set before PadsAndChipsLookatCamera, which reads it: going flat lays the
    // pads down at once, going to perspective makes that call return without work.
    m_Perspective = perspective;
    RunServices::Screens().OverlayRefresh();
    if (m_CameraAnim1) m_CameraAnim1->gameObject().SetActive(perspective);
    if (m_CameraAnim2) m_CameraAnim2->gameObject().SetActive(!perspective);
    PadsAndChipsLookatCamera();
}

void GameScene3::PadsAndChipsLookatCamera() {
    // Callers may call this after any camera move without asking which view is on.
    if (m_Perspective) return;
    // Pads lie on the track in the flat view, as the chips do once they are placed again.
    static const glm::quat lying = engine::scene::Euler(90, 0, 0);
    for (engine::GameObject* pad : m_Pads) {
        if (pad) pad->transform().SetLocalRotation(lying);
    }
    for (const auto& [chip, object] : m_ObjPool.Shown()) object->transform().SetLocalRotation({1, 0, 0, 0});
}

void GameScene3::Flip(bool flip) {
    // The sign changes at once, while the camera takes kQuickCamera_s (0.2 s) to reach its preset.
    m_Flip = flip ? -1 : 1;
    const CameraPosition back = m_Touch ? CameraPosition::TouchScreen : CameraPosition::Default;
    SwitchCameraFOV(flip ? CameraPosition::Flip : back, kQuickCamera_s);
}

void GameScene3::OnChangeGameViewMode(GameViewMode mode, bool fever, float duration_s) {
    // A fever start comes on the thread that judged the hit: the work waits for the main thread.
    const std::weak_ptr<int> alive = m_Alive;
    Loom::QueueOnMainThread([alive, this, mode, fever, duration_s] {
        if (!alive.expired()) ApplyViewMode(mode, fever, duration_s);
    });
}

void GameScene3::ApplyViewMode(GameViewMode mode, bool fever, float duration) {
    RunServices::Screens().OverlayRefresh();
    switch (mode) {
        case GameViewMode::Mix:
            // Mix takes the spline out of fever whatever the fever argument says; only Game passes
            // the argument on. Other modes get no further than the overlay refresh.
            if (m_SplineCtrl) m_SplineCtrl->OnFever(false, duration);
            SwitchCameraFOV(CameraPosition::Mix, duration);
            break;
        case GameViewMode::Game:
            if (m_SplineCtrl) m_SplineCtrl->OnFever(fever, duration);
            if (fever) {
                PlayEffect(FillInEffects::kFever);
                SwitchCameraFOV(CameraPosition::Fever, duration);
            } else {
                SwitchCameraFOV(CameraPosition::Default, duration);
            }
            break;
        default:
            break;
    }
}

// --- Touch

void GameScene3::_Update() {
    if (!m_Touch) return;
    GameRun* run = Run();
    // The zoom is handled before the touches are sent, so they are sent with the camera as the
    // zoom has just left it. Outside the Game view touches still reach the pads but cannot zoom.
    if (run && run->gameViewMode == GameViewMode::Game) TouchHoldChangeGameMode();
    if (!m_Camera1 || !run) return;
    TouchPads::SendTouches(runtime(), *m_Camera1, *run);
}

void GameScene3::TouchPad(std::string_view lane, std::string_view fore) {
    if (GameRun* run = Run()) TouchPads::Send(*run, lane, fore);
}

void GameScene3::TouchHoldChangeGameMode() {
    auto& rt = runtime();
    // When Step returns false the camera is left alone. Otherwise the new scale is set directly,
    // without a tween, so the view keeps up with the finger.
    if (!m_Zoom.Step(rt.Pointer().Touches(), rt.RealtimeSinceStartup())) return;
    PadsAndChipsLookatCamera();
    SetCameraZoom(m_Zoom.Scale(), false);
}

// Blends the Default preset (s = 0) into the TouchScreen one (s = 1). At s = 0.5 the rig stands at
// y 5.875 and z -2.845, the camera tilts by 50.5 degrees and the field of view is 45.2.
void GameScene3::SetCameraZoom(float s, bool tween) {
    if (!m_CameraAnim1 || !m_Camera1) return;
    engine::Transform& rig = m_CameraAnim1->transform();
    // The tweened call also brings the rig to the track's centre; the direct one, made during a
    // drag, keeps the x it has.
    const float x = tween ? m_BarLineWidth / 2 : rig.localPosition().x;
    const glm::vec3 pos{x, Lerp(m_Pos1.y, m_Pos3.y, s), Lerp(m_Pos1.z, m_Pos3.z, s)};
    const glm::vec3 rot{Lerp(m_Rot1.x, m_Rot3.x, s), 0, 0};
    const float fov = Lerp(m_Fov1, m_Fov3, s);
    engine::Transform& camera = m_Camera1->transform();
    if (tween) {
        engine::Tween::MoveLocal(rig, pos, kQuickCamera_s);
        engine::Tween::RotateLocal(camera, rot, kQuickCamera_s);
        engine::Tween::FieldOfView(*m_Camera1, fov, kQuickCamera_s);
        return;
    }
    rig.SetLocalPosition(pos);
    camera.SetLocalEulerAngles(rot);
    m_Camera1->fieldOfView = fov;
}

void GameScene3::ComeDown() {
    const auto scale = static_cast<float>(LocalConfig::cameraScale);
    // Written as a negated range test so that NaN, which fails both comparisons, is reported as
    // well.
    if (!(scale >= 0 && scale <= 1)) {
        engine::Log::Warning("The kept camera zoom lies outside 0 to 1 and is brought within it");
    }
    // NaN and infinity become 0, the Default preset. A finite value such as 1.5 goes to SetScale
    // as it is, and the camera then uses the scale read back from m_Zoom, not the local one.
    m_Zoom.SetScale(std::isfinite(scale) ? scale : 0.0f);
    SetCameraZoom(m_Zoom.Scale(), true);
}
