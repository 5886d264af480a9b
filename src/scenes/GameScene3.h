// The default drum-lane scene: the 8-, 5- or 3-lane track, straight along z or laid along the
// layout's spline (which wobbles in fever), with lane lines, judge line, pads and masks; chip
// objects from per-channel pools placed at their distance from the judge line each frame; hit
// lights, judgement texts, hit groups and fill-in effects; two cameras (perspective and flat) with
// five presets, view modes and fever, reverse scroll, and touch play with hold-and-drag zoom. It is
// a copy of the layout "Prefab/GameScene/GameScene3", driven by the drum logic.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layout/LayoutValidator.h"
#include "engine/spline/CurveSample.h"
#include "engine/tween/TweenHandle.h"
#include "game/BaseGameScene.h"
#include "scenes/parts/ChipPool.h"
#include "scenes/parts/FillInEffects.h"
#include "scenes/parts/HitGroup.h"
#include "scenes/parts/TouchZoom.h"
#include "scenes/parts/UILane.h"

namespace engine {
class Animation;
class Camera;
class Spline;
class SplineMeshRenderer;
class SpriteRenderer;
}  // namespace engine
class SineLine;
class SkinTextureCache;
class SpCtrl;
class GameRun;

class GameScene3 : public BaseGameScene {
public:
    enum class CameraPosition { Default = 0, Flip = 1, TouchScreen = 2, Mix = 3, Fever = 4 };

    static constexpr const char* kLayout = "Prefab/GameScene/GameScene3";
    // Spline samples per fixed step, and points of each lane line on the spline track.
    static constexpr int Step = 170;
    static constexpr float kLineHeight = 0.01f;  // bar and beat lines above the track
    static constexpr float kLineThickness = 0.04f;
    static constexpr float kJudgeLineThickness = 0.2f;
    static constexpr float kJudgeGlowReach = 0.3f;
    static constexpr float kLaneLineGrey = 0.2f, kLaneLineAlpha = 0.6f;
    static constexpr float kMaskCentreZ = 13.25f, kMaskLength = 33.5f, kMaskExtraWidth = 0.3f;
    static constexpr float kQuickCamera_s = 0.2f;

    // A copy of the layout under `root`, with the scene on `root`; null (logged) when the layout
    // cannot be loaded. Skins come through `skins` (none: the layout's own pictures stay).
    static GameScene3* Create(engine::GameObject& root, SkinTextureCache* skins);
    // What the scene looks up in its layout, by path from the layout's root.
    static const std::vector<engine::LayoutRequirement>& LayoutNeeds();

    // --- BaseScene
    void Init(BaseGameLogic* logic) override;
    void Show() override;
    void Hide() override;
    void Destroy() override;
    void _FixedUpdate() override;
    void _Update() override;
    void On3D(bool perspective) override;
    void OnShowMask() override;
    engine::Task LoadSkin(std::string skinName, std::string keyNumber) override;
    void ComeDown() override;

    // --- BaseGameScene
    void CreateChipGameObject(Kessaro::CChip& chip) override;
    void MoveChipGameObject(Kessaro::CChip& chip) override;
    void DestoryChipGameObject(Kessaro::CChip& chip) override;
    void ResetAllChipsGameObjectPos() override;
    void DestoryAllChipsGameObject() override;
    void CreateEffects(const std::vector<Kessaro::CChip*>& fillIns) override;
    void PlayEffect(Kessaro::CChip& chip) override;
    void Flip(bool flip) override;
    void OnChangeGameViewMode(GameViewMode mode, bool fever, float duration_s) override;
    void OnHitEvent(EInputDevice type, HitEvent hit) override;

    // --- Its own
    void PlayEffect(int id);
    void SwitchCameraFOV(CameraPosition type, float duration);
    void PadsAndChipsLookatCamera();
    void TouchPad(std::string_view lane, std::string_view fore);
    void TouchHoldChangeGameMode();
    // The spline track (not touch, difficulty above 0) or the straight one, as Init chose.
    bool IsSplineTrack() const { return m_SplineTrack; }
    bool IsPerspective() const { return m_Perspective; }
    float CameraScale() const { return m_Zoom.Scale(); }

    // The scene's parts, bound from the layout by Create.
    engine::GameObject* m_Root = nullptr;  // the layout's copy
    engine::Camera* m_Camera1 = nullptr;
    engine::Animation* m_CameraAnim1 = nullptr;
    engine::Animation* m_CameraAnim2 = nullptr;
    engine::Camera* m_Camera2 = nullptr;    // the flat view's camera, on the flat rig
    std::vector<engine::GameObject*> line;  // [0] bar line, [1] beat line
    std::vector<SineLine*> verticalLines;
    engine::GameObject* VLineRoot = nullptr;
    engine::GameObject* lineListRoot = nullptr;
    engine::GameObject* laneListRoot = nullptr;
    std::vector<UILane> uiLanes;
    ChipPool m_ObjPool;  // with the shown chips (m_VisableChips)
    float m_BarLineWidth = 0;
    int m_Flip = 1;
    HitGroup m_HitSpecialEvent;
    engine::GameObject* m_EffectRoot = nullptr;
    FillInEffects m_Effects;  // with the fill-in chips (m_FiChip)
    std::array<float, 8> m_LanePosition{};
    engine::Spline* m_Spline = nullptr;
    SpCtrl* m_SplineCtrl = nullptr;
    engine::SplineMeshRenderer* m_Mask = nullptr;
    engine::GameObject* m_MaskObj = nullptr;
    engine::SpriteRenderer* m_MaskOld = nullptr;
    std::vector<engine::CurveSample> samples;

    // The camera presets (Default, Flip, TouchScreen, Mix, Fever): the rig's position (its x is
    // always the track's centre) and the camera's Euler angles; the field of view of TouchScreen
    // (m_Fov3) and of the others (m_Fov1); the flat rig's z for Default and Mix.
    glm::vec3 m_Pos1{0, 7.34f, 0.09f}, m_Pos2{0, 5.98f, -2.52f}, m_Pos3{0, 4.41f, -5.78f},
        m_Pos4{0, 7.34f, -1.96f}, m_Pos5{0, 7.34f, -3.15f};
    glm::vec3 m_Rot1{70, 0, 0}, m_Rot2{50, 0, 0}, m_Rot3{31, 0, 0}, m_Rot4{63, 0, 0}, m_Rot5{46, 0, 0};
    float m_Cam2_1 = 3.85f, m_Cam2_2 = 2.3f;
    float m_Fov1 = 60, m_Fov3 = 30.4f;

    engine::TweenHandle m_Cam1Move, m_Cam2Move, m_Cam1Rot, m_Cam1Fov;

private:
    struct Placement;
    bool Bind(engine::GameObject& layout);
    UILane* LaneEffects(ELane lane);
    void PlaceOnSpline(Kessaro::CChip& chip, engine::GameObject& object, bool drum, float d);
    void FaceCamera(engine::GameObject& object, const glm::vec3& up, const glm::quat* frame);
    void SampleSpline();
    void CopySplineToMask();
    void SetCameraZoom(float s, bool tween);
    void ApplyViewMode(GameViewMode mode, bool fever, float duration);

    SkinTextureCache* m_Skins = nullptr;
    TouchZoom m_Zoom;
    bool m_SplineTrack = false;
    bool m_Perspective = true;
    bool m_Touch = false;
    bool m_WarnedSpline = false;
    uint64_t m_MaskVersion = 0;
    // Queued work checks it: the scene may be gone before the main thread runs it.
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
};
