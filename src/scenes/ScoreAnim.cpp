// The digit widget's layout and drops.
#include "scenes/ScoreAnim.h"

#include "engine/Runtime.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/Tween.h"

// The template is only a mould for copies and never joins numList, so it stays hidden while
// numbers are drawn.
void ScoreAnim::Awake() {
    if (m_NumTemp) m_NumTemp->SetActive(false);
}

void ScoreAnim::Init(std::string_view initNum) {
    gameObject().SetActive(false);
    testNum = initNum;
    ComboPlayingState(false);
}

// Leaves the object's active state alone, so after Init, which hides it, the caller has to show
// it.
void ScoreAnim::ChangeNum(std::string_view GiveNum) {
    testNum = GiveNum;
    ComboPlayingState(true);
}

void ScoreAnim::ComboPlayingState(bool isJump) {
    ns.assign(testNum.begin(), testNum.end());
    m_Digits.clear();
    for (char c : ns) {
        if (c >= '0' && c <= '9') m_Digits.push_back(c - '0');
    }
    const size_t n = m_Digits.size();
    while (numList.size() < n && m_NumTemp) {
        engine::GameObject& o = runtime().Instantiate(*m_NumTemp, &gameObject());
        o.SetActive(false);
        o.transform().SetLocalPosition({0, 0, 0});
        o.transform().SetLocalScale({1, 1, 1});
        o.transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        auto* r = o.GetComponent<engine::SpriteRenderer>();
        if (!r) r = &o.AddComponent<engine::SpriteRenderer>();
        r->sprite = m_NumSprite[0];
        numList.push_back(r);
    }
    // Without a template no copies can be made, so fewer digits than n may exist; the least
    // significant ones are then drawn.
    const size_t shown = std::min(n, numList.size());
    for (size_t k = 0; k < numList.size(); ++k) numList[k]->gameObject().SetActive(k < shown);
    // The cast comes before the subtraction, so an empty text gives 0 here instead of wrapping.
    // Four digits give half = 1 and slots 1.5, 0.5, -0.5 and -1.5, which is x = 105, 35, -35 and
    // -105.
    const int half = (static_cast<int>(n) - 1) / 2;
    for (size_t k = 0; k < shown; ++k) {
        engine::SpriteRenderer& r = *numList[k];
        engine::Transform& t = r.transform();
        const float slot = static_cast<float>(half) - static_cast<float>(k) + (n % 2 == 0 ? 0.5f : 0.0f);
        const float x = fontSpacing * slot;
        const auto& sprite = m_NumSprite[static_cast<size_t>(m_Digits[n - 1 - k])];
        if (isJump && r.sprite != sprite) {
            t.SetLocalPosition({x, DGHeight, 0});
            engine::Tween::MoveLocalAxis(t, 1, 0, DGTime);
        } else {
            // Keeps the current y, so a drop still under way goes on while the digit takes its new
            // x.
            t.SetLocalPosition({x, t.localPosition().y, 0});
        }
        r.sprite = sprite;
    }
}
