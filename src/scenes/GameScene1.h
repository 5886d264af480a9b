// The spline lane scene: the eight lanes side by side near the start of a still, curved track
// (the layout's spline), one unit apart whatever the lane set, chips riding the curve towards the
// judge line in their lanes' slots and bar lines across the middle (beat lines are not drawn);
// hit lights, judgement texts, hit groups that flash the lane lines and shake the camera, fill-in
// effects, and touch pads at the judge line. It is a copy of the layout
// "Prefab/GameScene/GameScene1", driven by the drum logic; its camera stays where the layout puts
// it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layout/LayoutValidator.h"
#include "engine/spline/CurveSample.h"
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
}  // namespace engine
class SineLine;
class SkinTextureCache;
class GameRun;

class GameScene1 : public BaseGameScene {
public:
    static constexpr const char* kLayout = "Prefab/GameScene/GameScene1";
    // Samples of the curve the lane lines follow.
    static constexpr int Step = 100;
    static constexpr float kLaneLineGrey = 0.8f, kLaneLineAlpha = 1.0f, kLaneLineWidth = 0.03f;
    // The middle of the eight lane slots, and the judge line's lift above the track.
    static constexpr float kTrackMiddle = 3.5f;
    static constexpr float kJudgeLineLift = 0.02f;

    // A copy of the layout under `root`, with the scene on `root`; null (logged) when the layout
    // cannot be loaded. Skins come through `skins` (none: the layout's own pictures stay).
    static GameScene1* Create(engine::GameObject& root, SkinTextureCache* skins);
    // What the scene looks up in its layout, by path from the layout's root.
    static const std::vector<engine::LayoutRequirement>& LayoutNeeds();

    // --- BaseScene
    void Init(BaseGameLogic* logic) override;
    void Show() override;
    void Hide() override;
    void Destroy() override;
    void _FixedUpdate() override;
    void _Update() override;
    engine::Task LoadSkin(std::string skinName, std::string keyNumber) override;

    // --- BaseGameScene
    void CreateChipGameObject(Kessaro::CChip& chip) override;
    void MoveChipGameObject(Kessaro::CChip& chip) override;
    void DestoryChipGameObject(Kessaro::CChip& chip) override;
    void ResetAllChipsGameObjectPos() override;
    void DestoryAllChipsGameObject() override;
    void CreateEffects(const std::vector<Kessaro::CChip*>& fillIns) override;
    void PlayEffect(Kessaro::CChip& chip) override;
    void OnHitEvent(EInputDevice type, HitEvent hit) override;
    // The logic neither flips this scene nor gives it the write-mode chips.
    bool IsSplineLaneScene() const override { return true; }

    // --- Its own
    void PlayEffect(int id);
    void PlayHitLightEffect(const HitEvent& hit);
    // The lane lines flash.
    void SpecialEffect1();
    // The big effect and the camera shake.
    void SpecialEffect2();
    void TouchPad(std::string_view lane, std::string_view fore);
    // The hold-and-drag zoom between the two camera poses (nothing calls it in this scene).
    void TouchHoldChangeGameMode();
    void PadsAndChipsLookatCamera();
    // The curve distance of a track distance: -3.5 at the curve's start, 30 at its end, clamped.
    float CurveDistance(float distanceFromBar) const;
    float CameraScale() const { return m_Zoom.Scale(); }

    // The scene's parts, bound from the layout by Create.
    engine::GameObject* m_Root = nullptr;  // the layout's copy
    engine::Camera* m_Camera1 = nullptr;
    engine::Animation* m_CameraAnim1 = nullptr;
    engine::Spline* m_Spline = nullptr;
    std::vector<SineLine*> m_SineLines;
    std::vector<engine::CurveSample> samples;
    engine::GameObject* lineListRoot = nullptr;
    engine::GameObject* laneListRoot = nullptr;
    engine::GameObject* judgeTextRoot = nullptr;
    std::vector<UILane> uiLanes;
    ChipPool m_ObjPool;  // with the shown chips (m_VisableChips)
    // Per lane (ELane order), the judgement texts by Judge: miss, good, perfect.
    std::array<std::array<engine::Animation*, 3>, 8> m_JudgeAnims{};
    int m_Flip = 1;
    HitGroup m_HitSpecialEvent;  // with the group's first hit time (fristHitTime)
    // The two poses of the zoom: the camera rig's position, the camera's angles, the field of view.
    glm::vec3 m_Pos1{3.48f, 7.34f, 0.09f}, m_Rot1{70, 0, 0};
    glm::vec3 m_Pos3{3.695f, 4.41f, -5.78f}, m_Rot3{31, 0, 0};
    float m_Fov1 = 60, m_Fov3 = 30.4f;
    FillInEffects m_Effects;  // with the fill-in chips (m_FiChip)
    std::array<float, 8> m_LanePosition{};
    engine::GameObject* m_EffectRoot = nullptr;
    engine::GameObject* m_BarLine = nullptr;

private:
    bool Bind(engine::GameObject& layout);
    UILane* LaneEffects(ELane lane);
    void SampleCurve();

    SkinTextureCache* m_Skins = nullptr;
    TouchZoom m_Zoom;
    bool m_WarnedCurve = false;
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
};
