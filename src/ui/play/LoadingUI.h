// The loading curtain: it comes down before a play run is built and goes up once the run has
// started, a black fade for an ordinary song and a join animation naming the opponent for versus
// plays, with a band of text that scrolls sideways. While it is on top it swallows every key and
// pad. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Task.h"
#include "game/IRunScreens.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Animation;
class Image;
class Text;
}  // namespace engine

class LoadingUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/LoadingUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    using CutType = LoadingType;
    static constexpr float kFade_s = 0.3f;
    static constexpr float kJoinIn_s = 1.0f;
    static constexpr float kJoinOut_s = 0.8f;
    static constexpr float kHideDelay_s = 0.2f;

    static LoadingUI* Instance();

    // Tasks the caller waits for: the curtain closes, or opens and the screen hides (the
    // framework's plain Hide stays the one that only hides the panel).
    engine::Task Show(CutType type, std::string otherNickname);
    engine::Task HideCurtain();
    using BaseUI::Hide;
    using BaseUI::Show;

    void Awake() override;
    void OnDestroy() override;
    void FixedUpdate() override;

    engine::Text* m_OtherNickname = nullptr;
    engine::Image* m_Mask = nullptr;
    engine::Animation* m_PhotobombAnim = nullptr;
    engine::Image* m_TextScroll1 = nullptr;
    engine::Image* m_TextScroll2 = nullptr;
    // The band's shared offset (in texture widths), what the band's material would carry.
    float m_BandOffset = 0;
    CutType curType = CutType::Normal;

private:
    void ApplyBandOffset();

    static inline LoadingUI* m_Instance = nullptr;
};
