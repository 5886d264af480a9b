// A number drawn with digit sprites in the world, centred on its object (digit 0, the units,
// rightmost); a digit whose picture changes drops into place from above. Characters other than
// the digits 0 to 9 are left out.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/GameObject.h"

namespace engine {
class SpriteRenderer;
struct Sprite;
}  // namespace engine

class ScoreAnim : public engine::Component {
public:
    void Awake() override;

    void Init(std::string_view initNum);
    void ChangeNum(std::string_view GiveNum);
    // Lays the digits of testNum out; with isJump the changed ones drop.
    void ComboPlayingState(bool isJump);
    // The digits shown now (0 to 9 each), most significant first.
    const std::vector<int>& Digits() const { return m_Digits; }

    std::string testNum;
    float fontSpacing = 70;
    std::vector<engine::SpriteRenderer*> numList;
    float DGTime = 0.2f;
    float DGHeight = 40;
    std::vector<char> ns;
    engine::GameObject* m_NumTemp = nullptr;
    std::array<std::shared_ptr<const engine::Sprite>, 10> m_NumSprite{};

private:
    std::vector<int> m_Digits;
};
