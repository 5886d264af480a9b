// The two-drum scene: one horizontal lane on the main canvas carrying snare and bass-drum chips
// and bar lines towards the judge line at its origin. A hit flashes the lane, plays its judgement
// and sparks, and sends the hit chip flying along an arc into its counter (snare or bass drum),
// which counts it and flashes; keyboard and touch hits are drawn at once, MIDI hits at the next
// fixed step. The band of cells across the top (TaiGuTopBG) and the two round buttons
// (TaiGuTouch) come with its layout "Prefab/GameScene/GameScene4".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/layout/LayoutValidator.h"
#include "game/BaseGameScene.h"
#include "scenes/parts/ChipPool.h"
#include "scenes/parts/FillInEffects.h"
#include "scenes/parts/UILane.h"

namespace engine {
class Animation;
class Text;
}  // namespace engine
class GameRun;
class TaiGuTopBG;
class TaiGuTouch;

class GameScene4 : public BaseGameScene {
public:
    static constexpr const char* kLayout = "Prefab/GameScene/GameScene4";
    static constexpr glm::vec3 kParked{-1000, 0, 0};
    static constexpr float kComboShown_s = 2;
    static constexpr float kBDArc = 900, kBDFlight_s = 0.5f;
    static constexpr float kSDArc = 500, kSDFlight_s = 0.4f;

    static GameScene4* Create(engine::GameObject& root);
    static const std::vector<engine::LayoutRequirement>& LayoutNeeds();

    // --- BaseScene
    void Init(BaseGameLogic* logic) override;
    void Show() override;
    void Hide() override;
    void Destroy() override;
    void _FixedUpdate() override;

    // --- BaseGameScene
    void CreateChipGameObject(Kessaro::CChip& chip) override;
    void MoveChipGameObject(Kessaro::CChip& chip) override;
    void DestoryChipGameObject(Kessaro::CChip& chip) override;
    void ResetAllChipsGameObjectPos() override;
    void DestoryAllChipsGameObject() override;
    void CreateEffects(const std::vector<Kessaro::CChip*>& fillIns) override;
    void PlayEffect(Kessaro::CChip& chip) override;
    void OnHitEvent(EInputDevice type, HitEvent hit) override;

    // --- Its own
    void Reset();
    void DoHitEvent(const HitEvent& hit);
    void PlayHitLightEffect(const HitEvent& hit);
    void ChipFlyToUI(Kessaro::CChip& chip);
    void OnCurveMoveFinish(Kessaro::CChip& chip);
    void SetComboNum(int combo);
    void SetScoreNum(int score);
    // 0 to 1295 as two base-36 digits (0-9, then A-Z); "!!" beyond.
    static std::string ToZZ(int n);
    bool ComboShown() const;
    // The shown object of a chip, or null.
    engine::GameObject* ObjectOf(const Kessaro::CChip& chip) const { return m_ObjPool.Find(chip); }
    size_t ParkedCount(Kessaro::EChannel channel) const { return m_ObjPool.ParkedCount(channel); }

    // The layout's copy under the canvas; null once it is gone.
    engine::GameObject* Layout() const { return m_Layout ? *m_Layout : nullptr; }
    std::vector<engine::GameObject*> line;  // [0] the bar line
    engine::GameObject* lineListRoot = nullptr;
    engine::GameObject* laneListRoot = nullptr;
    std::vector<UILane> uiLanes;
    engine::GameObject* chipRoot = nullptr;  // the lane's "ChipRoot"
    ChipPool m_ObjPool{0x11, kParked};       // with the shown chips (m_VisableChips)
    std::vector<HitEvent> m_HitEffectEvent;
    FillInEffects m_Effects;  // with the fill-in chips (m_FiChip); none are registered
    engine::GameObject* m_ComboRoot = nullptr;
    engine::Text* m_ComboNumber = nullptr;
    engine::Text* m_ScoreNumber = nullptr;
    engine::Animation* m_ComboImg_Anim = nullptr;
    engine::Animation* m_ComboText_Anim = nullptr;
    engine::Animation* m_SDLight = nullptr;
    engine::Animation* m_BDLight = nullptr;
    engine::Text* m_HitBDSum = nullptr;
    engine::Text* m_HitSDSum = nullptr;
    engine::GameObject* m_TopBDTrans = nullptr;
    engine::GameObject* m_TopSDTrans = nullptr;
    engine::Animation* m_SDButtonAnim = nullptr;
    engine::Animation* m_BDButtonAnim = nullptr;
    engine::Text* m_SongTitle = nullptr;
    float m_ComboTimer = 0;
    int m_BDSum = 0;
    int m_SDSum = 0;
    TaiGuTopBG* m_TopBG = nullptr;
    TaiGuTouch* m_Touch = nullptr;

    void OnDestroy() override;

private:
    void Bind(engine::GameObject& layout);
    float Now() const;
    // Stops a chip's flight without finishing it.
    void KillFlight(engine::GameObject& object);

    std::shared_ptr<engine::GameObject*> m_Layout;
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
};
