// The jumping combo counter.
#include "scenes/GameSceneJumpNumber.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"

namespace {

constexpr const char* kTemplate = "NumberTemp";
constexpr const char* kSprites = "Sprites";

std::string SpritePath(int digit) { return std::string(kSprites) + "/" + std::to_string(digit); }

}  // namespace

// The list is built on the first call and reused afterwards, so the returned reference stays valid
// for the rest of the program.
const std::vector<engine::LayoutRequirement>& GameSceneJumpNumber::LayoutNeeds() {
    static const std::vector<engine::LayoutRequirement> needs = [] {
        std::vector<engine::LayoutRequirement> n = {
            {"", "RectTransform"}, {kTemplate, "RectTransform"}, {kTemplate, "Image"}};
        for (int d = 0; d <= 9; ++d) n.push_back({SpritePath(d), "Image"});
        return n;
    }();
    return needs;
}

GameSceneJumpNumber* GameSceneJumpNumber::Create(engine::GameObject& parent) {
    engine::GameObject* layout = parent.runtime().Layouts().Instantiate(kLayout, &parent);
    if (!layout) {
        engine::Log::Error("The combo counter cannot be built: its layout did not load");
        return nullptr;
    }
    auto& counter = layout->AddComponent<GameSceneJumpNumber>();
    if (!counter.Bind(*layout)) return nullptr;
    return &counter;
}

// A missing template, or one without an Image or RectTransform, makes this fail. A missing digit
// picture is only logged and leaves null in its slot of m_NumSprite.
bool GameSceneJumpNumber::Bind(engine::GameObject& layout) {
    m_NumberTemp = layout.Find(kTemplate);
    auto* first = m_NumberTemp ? m_NumberTemp->GetComponent<engine::Image>() : nullptr;
    if (!first || !m_NumberTemp->GetComponent<engine::RectTransform>()) {
        engine::Log::Error("The combo counter's layout lacks its digit template");
        return false;
    }
    for (int d = 0; d <= 9; ++d) {
        engine::GameObject* o = layout.Find(SpritePath(d));
        auto* image = o ? o->GetComponent<engine::Image>() : nullptr;
        if (!image)
            engine::Log::Error("The combo counter's layout lacks the picture of " + std::to_string(d));
        m_NumSprite[static_cast<size_t>(d)] = image ? image->sprite : nullptr;
    }
    // The template shows the very picture of 0 that the digits are compared with.
    if (m_NumSprite[0]) first->sprite = m_NumSprite[0];
    m_NumberTemp->SetActive(false);
    // The template itself serves as the units digit, so a one-digit number needs no copy. m_Jumps
    // has to stay as long as numList, because ComboPlayingState indexes both with the same k.
    numList.push_back(first);
    m_Jumps.resize(1);
    m_Digits.reserve(12);
    return true;
}

void GameSceneJumpNumber::FixedUpdate() {
    if (!gameObject().activeInHierarchy()) return;
    // Real time is compared, so slowing or pausing game time does not keep the counter up.
    // m_ComboTimer holds the moment of the last ChangeNum rather than a countdown.
    if (runtime().RealtimeSinceStartup() - m_ComboTimer > kHideAfter_s) gameObject().SetActive(false);
}

void GameSceneJumpNumber::Init() {
    gameObject().SetActive(false);
    m_Number = 0;
    ComboPlayingState(false);
}

void GameSceneJumpNumber::ChangeNum(int num) {
    if (num < 0) {
        engine::Log::Warning(engine::FormatText("The combo counter was given {0}; it shows 0", num));
        num = 0;
    }
    gameObject().SetActive(true);
    // Restarted even when the number is unchanged: the counter then stays up longer, though no
    // digit jumps.
    m_ComboTimer = runtime().RealtimeSinceStartup();
    m_Number = num;
    ComboPlayingState(true);
}

void GameSceneJumpNumber::ComboPlayingState(bool isJump) {
    if (numList.empty() || !m_NumberTemp) return;
    // The decimal digits, most significant first; only digits are drawn.
    m_Digits.clear();
    // m_Number is public and can be set without ChangeNum, so it is clamped again here. Zero still
    // gives the one digit "0", which keeps len at 1 or more and the unsigned len - 1 below from
    // wrapping.
    for (char c : std::to_string(std::max(0, m_Number))) {
        if (c >= '0' && c <= '9') m_Digits.push_back(c);
    }
    const size_t len = m_Digits.size();
    // Copies are added but not removed; surplus ones are just hidden and keep their last picture
    // for the next comparison.
    while (numList.size() < len) {
        engine::GameObject& copy = runtime().Instantiate(*m_NumberTemp, &gameObject());
        copy.SetActive(false);
        copy.transform().SetLocalPosition({0, 0, 0});
        copy.transform().SetLocalScale({1, 1, 1});
        copy.transform().SetLocalRotation({1, 0, 0, 0});
        auto* image = copy.GetComponent<engine::Image>();
        // The template is also the live units digit, so a copy may carry any picture. Resetting it
        // to 0 makes a new leading digit count as changed: going from 9 to 10, the new tens digit
        // goes from 0 to 1 and jumps.
        image->sprite = m_NumSprite[0];
        numList.push_back(image);
        m_Jumps.emplace_back();
    }
    for (size_t k = 0; k < numList.size(); ++k) numList[k]->gameObject().SetActive(k < len);

    // An even count has no middle digit, so the row shifts by half a spacing. At 128, three digits
    // stand at 128, 0 and -128 from the units leftwards, and two at 64 and -64.
    const float half = len % 2 == 0 ? fontSpacing / 2 : 0.0f;
    const auto middle = static_cast<float>((len - 1) / 2);
    for (size_t k = 0; k < len; ++k) {
        engine::Image& picture = *numList[k];
        auto* rect = picture.gameObject().GetComponent<engine::RectTransform>();
        const float x = fontSpacing * (middle - static_cast<float>(k)) + half;
        const auto& sprite = m_NumSprite[static_cast<size_t>(m_Digits[len - 1 - k] - '0')];
        if (rect) {
            // Set for unchanged digits too, since a new length moves them: from 9 to 19 the units
            // digit keeps its picture but goes from 0 to 64.
            rect->anchoredPosition.x = x;
            const glm::vec3 p = picture.transform().localPosition();
            picture.transform().SetLocalPosition({p.x, p.y, 0});
            if (isJump && picture.sprite != sprite) {
                // The digit's previous jump is ended first, or two tweens would drive the same
                // anchored position.
                m_Jumps[k].Kill();
                rect->anchoredPosition = {x, DGHeight};
                m_Jumps[k] = engine::Tween::AnchorPos(*rect, {x, 0}, DGTime);
            }
        }
        // Must follow the comparison above, or no digit would ever count as changed.
        picture.sprite = sprite;
    }
}
