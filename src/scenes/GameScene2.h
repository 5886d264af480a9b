// The flat lane scene: the eight drum lanes side by side on the main canvas, chips moving up to
// the judge line in each lane's chip root, a hit flashing its lane's light, the score text and a
// combo display that hides two seconds after the last positive combo. Its touch panel
// (GameScene2Touch) sends the hits of round on-screen drums. A copy of the layout
// "Prefab/GameScene/GameScene2" hung under the main canvas, driven by the drum logic.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/layout/LayoutValidator.h"
#include "game/BaseGameScene.h"
#include "scenes/parts/ChipPool.h"

namespace engine {
class Animation;
class ParticleSystem;
class Text;
}  // namespace engine
class GameRun;

class GameScene2 : public BaseGameScene {
public:
    static constexpr const char* kLayout = "Prefab/GameScene/GameScene2";
    static constexpr glm::vec3 kParked{0, -400, 0};
    static constexpr float kComboShown_s = 2;

    // The scene on `root`, its layout under the main canvas; null (logged) without the layout or
    // the canvas.
    static GameScene2* Create(engine::GameObject& root);
    static const std::vector<engine::LayoutRequirement>& LayoutNeeds();

    // --- BaseScene
    void Init(BaseGameLogic* logic) override;
    void Show() override;
    void Destroy() override;
    void _FixedUpdate() override;

    // --- BaseGameScene
    void CreateChipGameObject(Kessaro::CChip& chip) override;
    void MoveChipGameObject(Kessaro::CChip& chip) override;
    void DestoryChipGameObject(Kessaro::CChip& chip) override;
    void ResetAllChipsGameObjectPos() override;
    void DestoryAllChipsGameObject() override;
    void OnHitEvent(EInputDevice type, HitEvent hit) override;

    // --- Its own
    void PlayHitLightEffect(const HitEvent& hit);
    void SetScoreNum(int score);
    void SetComboNum(int combo);
    void PlayDrumAnim(int lane);
    bool ComboShown() const;

    // The layout's copy under the canvas; null once it is gone.
    engine::GameObject* Layout() const { return m_Layout ? *m_Layout : nullptr; }
    std::vector<engine::Animation*> m_Drums;  // by lane
    std::vector<engine::ParticleSystem*> m_Eff;
    engine::Animation* comboAnim = nullptr;
    engine::Text* m_ScoreNumber = nullptr;
    float m_ComboTimer = 0;
    engine::GameObject* m_BarLineTemp = nullptr;
    engine::GameObject* m_BeatLineTemp = nullptr;
    engine::GameObject* m_LaneListRoot = nullptr;
    engine::GameObject* m_LineListRoot = nullptr;
    ChipPool m_ObjPool{0x11, kParked};             // with the shown chips (m_VisableChips)
    std::vector<engine::GameObject*> m_ChipRoot;   // by lane
    std::vector<engine::Animation*> m_TrackLight;  // by lane
    // Left to the layout: this scene never touches them.
    engine::GameObject* m_ComboRoot = nullptr;
    engine::Text* m_ComboNumber = nullptr;
    engine::Animation* m_ComboImg_Anim = nullptr;
    engine::Animation* m_ComboText_Anim = nullptr;

    // The layout's copy goes with the scene.
    void OnDestroy() override;

private:
    void Bind(engine::GameObject& layout);
    float Now() const;

    // Queued drawing checks it: the scene may be gone before the dispatcher runs it.
    std::shared_ptr<engine::GameObject*> m_Layout;
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
};
