// One notice of the right-side column: a title and a text, or a title with the QR-code picture
// and a text, sized to its text, moving to its slot and sliding out when it closes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/GameObject.h"
#include "engine/tween/TweenHandle.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class ContentSizeFitter;
class Image;
class RectTransform;
class Text;
}  // namespace engine

class RightTips;

class RightTipsItem : public engine::Component {
public:
    // What the set-up looks up in the notice's template.
    static const ui::Needs& LayoutNeeds();
    static constexpr float kMinWidth = 160;
    static constexpr float kMaxWidth = 500;
    static constexpr float kPadWidth = 55;
    static constexpr float kPadHeight = 80;
    static constexpr float kQRWidth = 550;
    static constexpr float kQRHeight = 270;
    static constexpr float kSpace = 5;
    static constexpr float kRiseSpeed = 2000;
    static constexpr float kSlideSeconds = 0.2f;

    void Awake() override;
    void Update() override;

    void SetText(const std::string& title, const std::string& content, float delayHide, int msgType);
    void CalculateSize();
    // The background sized to the content; its height and the space below it.
    float SizeY();
    // Starts the slide out, once; a later click or a late timer of this notice does nothing.
    void InovkeHide();

    engine::Image* m_BG = nullptr;
    engine::Text* m_Title = nullptr;
    engine::Text* m_Content = nullptr;
    engine::Image* m_QRCode = nullptr;
    engine::Text* m_Content2 = nullptr;
    engine::ContentSizeFitter* m_SizeFitter = nullptr;
    engine::TweenHandle m_Tweener;
    engine::RectTransform* m_SelfRect = nullptr;
    RightTips* m_ChatUI = nullptr;
    float m_TargetY = 0;
    engine::RectTransform* m_ContentRect = nullptr;

    // Back in the pool: at the bottom of the column, still, and no longer closing.
    void ResetPlace();
    bool Closing() const { return m_Closing; }

private:
    uint64_t m_Generation = 0;
    bool m_Closing = false;
};
