// The curtain's tasks and its scrolling band.
#include "ui/play/LoadingUI.h"

#include <cmath>

#include "core/Language.h"
#include "engine/Log.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/tween/Tween.h"
#include "ui/framework/UIParts.h"

using ui::Part;

namespace {

struct Paths {
    static constexpr const char* Mask = "Mask";
    static constexpr const char* Photobomb = "Photobomb";
    static constexpr const char* Nickname = "Photobomb/Card/Nickname";
    static constexpr const char* Band1 = "Band/Text1";
    static constexpr const char* Band2 = "Band/Text2";
};

// U+3000, the ideographic space between the nickname and the join text.
constexpr const char* kIdeographicSpace = "\xE3\x80\x80";

}  // namespace

const ui::Needs& LoadingUI::LayoutNeeds() {
    static const ui::Needs needs = {{Paths::Mask, "Image"},
                                    {Paths::Photobomb, "Animation"},
                                    {Paths::Nickname, "Text"},
                                    {Paths::Band1, "Image"},
                                    {Paths::Band2, "Image"}};
    return needs;
}

// Relies on Awake to set m_Instance during creation. The new curtain is switched off until Show,
// and the result is null if the panel could not be made.
LoadingUI* LoadingUI::Instance() {
    if (!m_Instance) {
        CreatePanel<LoadingUI>(kLayout);
        if (m_Instance) m_Instance->gameObject().SetActive(false);
    }
    return m_Instance;
}

void LoadingUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_Mask = Part<engine::Image>(root, Paths::Mask);
    m_OtherNickname = Part<engine::Text>(root, Paths::Nickname);
    m_PhotobombAnim = Part<engine::Animation>(root, Paths::Photobomb);
    m_TextScroll1 = Part<engine::Image>(root, Paths::Band1);
    m_TextScroll2 = Part<engine::Image>(root, Paths::Band2);
    // Places both bands at once, so they are not seen at their layout positions before the first
    // fixed step.
    ApplyBandOffset();
}

void LoadingUI::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// Adds the step's length in seconds to the offset, which keeps growing; ApplyBandOffset uses only
// its fractional part.
void LoadingUI::FixedUpdate() {
    m_BandOffset += static_cast<float>(engine::FrameLoop::kFixedDeltaTime);
    ApplyBandOffset();
}

void LoadingUI::ApplyBandOffset() {
    // Two copies of the band side by side, moved left by the offset's fraction of a band width:
    // the text runs by one band width a second.
    const float frac = m_BandOffset - std::floor(m_BandOffset);
    for (int i = 0; i < 2; ++i) {
        engine::Image* band = i == 0 ? m_TextScroll1 : m_TextScroll2;
        auto* r = band ? band->rectTransform() : nullptr;
        if (!r) continue;
        // With a width of 800 and a fraction of 0.25 the copies stand at -200 and 600. When the
        // fraction falls from nearly 1 back to 0, the first copy takes the place the second had
        // reached, so the jump is invisible as long as both are equally wide.
        r->anchoredPosition.x = (static_cast<float>(i) - frac) * r->sizeDelta.x;
    }
}

// Completes when the curtain is fully down, so a caller that awaits it can change the scene
// unseen. The nickname is taken by value because a coroutine may outlive the caller's string.
engine::Task LoadingUI::Show(CutType type, std::string otherNickname) {
    BaseUI::Show();
    engine::Log::Info("Loading curtain down");
    // Remembered for HideCurtain, which takes no type and must play the matching way out.
    curType = type;
    // The nickname is the opponent's own text: shown as it is, never read as markup.
    if (m_OtherNickname)
        m_OtherNickname->SetText(otherNickname + kIdeographicSpace + Language::Get("PKJoin"));
    switch (type) {
        case CutType::Normal:
            if (m_Mask) {
                // The mask is activated and made transparent first, so the fade runs from 0 to 1
                // even if an earlier one left it dark.
                m_Mask->gameObject().SetActive(true);
                m_Mask->color = {0, 0, 0, 0};
                engine::Tween::Alpha(*m_Mask, m_Mask->gameObject(), 1, kFade_s);
            }
            // The tween is started, not awaited; this wait of the same length stands for its end.
            // It is outside the null check, so the timing is the same without a mask.
            co_await engine::WaitSeconds(kFade_s);
            break;
        case CutType::PK:
        case CutType::Photobomb:
            if (m_PhotobombAnim) {
                m_PhotobombAnim->gameObject().SetActive(true);
                m_PhotobombAnim->Play("anim_Photobomb_In");
            }
            co_await engine::WaitSeconds(kJoinIn_s);
            break;
        default:
            break;
    }
}

// Reverses the last Show after a short delay, then switches the panel off. Await it to know when
// the curtain is gone.
engine::Task LoadingUI::HideCurtain() {
    co_await engine::WaitSeconds(kHideDelay_s);
    switch (curType) {
        case CutType::Normal:
            if (m_Mask) engine::Tween::Alpha(*m_Mask, m_Mask->gameObject(), 0, kFade_s);
            co_await engine::WaitSeconds(kFade_s);
            break;
        case CutType::PK:
        case CutType::Photobomb:
            if (m_PhotobombAnim) m_PhotobombAnim->Play("anim_Photobomb_Out");
            co_await engine::WaitSeconds(kJoinOut_s);
            break;
        default:
            break;
    }
    // Both covers are switched off whatever the type was, and only after the wait, since doing it
    // sooner would cut the fade or the animation short.
    if (m_Mask) m_Mask->gameObject().SetActive(false);
    if (m_PhotobombAnim) m_PhotobombAnim->gameObject().SetActive(false);
    BaseUI::Hide();
    engine::Log::Info("Loading curtain up");
}
