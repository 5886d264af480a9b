// A combo counter drawn as a row of digit pictures centred on its object: each digit that changes
// jumps up and drops back, and the counter hides itself 2 s (unscaled) after its last change. It
// needs only its layout "Prefab/GameScene/ComboNumber": the digit template and the ten digit
// pictures.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/layout/LayoutValidator.h"
#include "engine/tween/TweenHandle.h"

namespace engine {
class Image;
struct Sprite;
}  // namespace engine

class GameSceneJumpNumber : public engine::Component {
public:
    static constexpr const char* kLayout = "Prefab/GameScene/ComboNumber";
    static constexpr double kHideAfter_s = 2.0;

    // A copy of the layout under `parent`, with the counter on the copy's root; null (logged)
    // when the layout cannot be loaded or lacks its template.
    static GameSceneJumpNumber* Create(engine::GameObject& parent);
    static const std::vector<engine::LayoutRequirement>& LayoutNeeds();

    void FixedUpdate() override;

    // Hidden, showing 0, without jumps.
    void Init();
    // Shown with `num` (a negative one as 0), the changed digits jumping.
    void ChangeNum(int num);
    // Draws m_Number; with isJump the digits whose picture changes jump.
    void ComboPlayingState(bool isJump);

    int m_Number = 0;
    float fontSpacing = 128;
    std::vector<engine::Image*> numList;  // [0] the units digit, the rightmost
    float DGTime = 0.1f;
    float DGHeight = 40;
    engine::GameObject* m_NumberTemp = nullptr;
    std::array<std::shared_ptr<const engine::Sprite>, 10> m_NumSprite{};
    double m_ComboTimer = 0;

private:
    bool Bind(engine::GameObject& layout);
    std::vector<engine::TweenHandle> m_Jumps;
    std::vector<char> m_Digits;  // kept between draws, so that a draw does not allocate
};
