// One notice: its texts, its size and its moves.
#include "ui/dialogs/RightTipsItem.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/ContentSizeFitter.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/tween/Tween.h"
#include "ui/dialogs/RightTips.h"
#include "ui/framework/UIParts.h"

using ui::Part;

namespace {

// Fills one notice, sizes it, moves it to its slot and slides it out. SetText writes the texts and
// picks the one that counts for the size, CalculateSize limits that text's width, and SizeY fits
// the background and the root to it, so they work in that order. Update brings the notice up to
// m_TargetY frame by frame. A click or the timer ends in InovkeHide, whose finished tween hands
// the item to the panel through m_ChatUI.
struct Paths {
    static constexpr const char* BG = "BG";
    static constexpr const char* Title = "BG/Title";
    static constexpr const char* Content = "BG/Content";
    static constexpr const char* QRCode = "BG/QRCode";
    static constexpr const char* Content2 = "BG/Content2";
};

}  // namespace

const ui::Needs& RightTipsItem::LayoutNeeds() {
    static const ui::Needs needs = {{"", "RectTransform"},    {"", "Button"},
                                    {Paths::BG, "Image"},     {Paths::Title, "Text"},
                                    {Paths::Content, "Text"}, {Paths::Content, "ContentSizeFitter"},
                                    {Paths::QRCode, "Image"}, {Paths::Content2, "Text"}};
    return needs;
}

void RightTipsItem::Awake() {
    auto& root = gameObject();
    m_SelfRect = root.GetComponent<engine::RectTransform>();
    m_BG = Part<engine::Image>(root, Paths::BG);
    m_Title = Part<engine::Text>(root, Paths::Title);
    m_Content = Part<engine::Text>(root, Paths::Content);
    m_QRCode = Part<engine::Image>(root, Paths::QRCode);
    m_Content2 = Part<engine::Text>(root, Paths::Content2);
    m_SizeFitter = Part<engine::ContentSizeFitter>(root, Paths::Content);
    m_ContentRect = m_Content ? m_Content->rectTransform() : nullptr;
    if (auto* button = root.GetComponent<engine::Button>())
        button->onClick.AddListener([this] { InovkeHide(); });
}

void RightTipsItem::ResetPlace() {
    // The old slide has to stop before the position is reset, or it would go on writing x.
    m_Tweener.Kill();
    CancelInvoke();
    m_Closing = false;
    m_TargetY = 0;
    if (m_SelfRect) m_SelfRect->anchoredPosition = {0, 0};
}

void RightTipsItem::SetText(const std::string& title, const std::string& content, float delayHide,
                            int msgType) {
    // Each call gets a new number, which its timer captures. If a timer was set at 1 and a second
    // call makes it 2, the first timer finds a mismatch and does nothing.
    ++m_Generation;
    m_Closing = false;
    // CalculateSize may have switched the fitter off for an earlier text; left off, the new text
    // would keep that fixed width.
    if (m_SizeFitter) m_SizeFitter->horizontalFit = engine::ContentSizeFitter::Fit::Preferred;
    if (m_Title) m_Title->SetText(title);
    if (m_Content) m_Content->SetText(content);
    if (m_Content2) m_Content2->SetText(content);
    const bool qr = msgType == 1;
    if (m_QRCode) m_QRCode->gameObject().SetActive(qr);
    if (m_Content) m_Content->gameObject().SetActive(!qr);
    if (m_Content2) m_Content2->gameObject().SetActive(qr);
    engine::Text* shown = qr ? m_Content2 : m_Content;
    // Both texts hold the same content, but only the one switched on may decide the size.
    m_ContentRect = shown ? shown->rectTransform() : nullptr;
    if (delayHide > 0) {
        const uint64_t generation = m_Generation;
        Invoke(delayHide, [this, generation] {
            // The timer of an earlier notice of this item closes nothing.
            if (generation == m_Generation) InovkeHide();
        });
    }
}

void RightTipsItem::CalculateSize() {
    // The width is the one the fitter gives the text now, so lay the canvas out first.
    if (auto* canvas = gameObject().GetComponentInParent<engine::Canvas>()) canvas->Layout();
    if (!m_ContentRect) return;
    const float w = m_ContentRect->rect().width;
    // A text 90 wide becomes 160 and one 700 wide becomes 500; one 300 wide is left to the fitter.
    const float clamped = std::clamp(w, kMinWidth, kMaxWidth);
    if (clamped == w) return;
    // The fitter must let go of the width first, or the next layout would put the preferred width
    // back.
    if (m_SizeFitter) m_SizeFitter->horizontalFit = engine::ContentSizeFitter::Fit::Unconstrained;
    m_ContentRect->SetSizeWithCurrentAnchors(0, clamped);
    m_ContentRect->SetSizeWithCurrentAnchors(1, m_ContentRect->rect().height);
}

// A text of 300 by 40 gives a background of 355 by 120 and returns 125. With the QR picture on, or
// without a content rect, the size is the fixed 550 by 270 and the result 275. Without a
// background nothing is resized and only the gap of 5 is returned.
float RightTipsItem::SizeY() {
    if (!m_BG) return kSpace;
    auto* bg = m_BG->rectTransform();
    glm::vec2 size{kQRWidth, kQRHeight};
    if (!(m_QRCode && m_QRCode->gameObject().activeSelf()) && m_ContentRect) {
        size = {m_ContentRect->rect().width + kPadWidth, m_ContentRect->rect().height + kPadHeight};
    }
    if (bg) {
        bg->SetSizeWithCurrentAnchors(0, size.x);
        bg->SetSizeWithCurrentAnchors(1, size.y);
    }
    if (m_SelfRect) {
        m_SelfRect->SetSizeWithCurrentAnchors(0, size.x);
        m_SelfRect->SetSizeWithCurrentAnchors(1, size.y);
    }
    return size.y + kSpace;
}

void RightTipsItem::Update() {
    if (!m_SelfRect) return;
    const float y = m_SelfRect->anchoredPosition.y;
    if (y == m_TargetY) return;
    const float dt = static_cast<float>(runtime().Loop().DeltaTime());
    // The lower value wins, so the move ends exactly on the target and the equality test above
    // stops it: from 0 with 0.016 s the step is 32, but a target of 20 gives 20. A target below y
    // is taken at once.
    m_SelfRect->anchoredPosition.y = std::min(m_TargetY, y + dt * kRiseSpeed);
}

void RightTipsItem::InovkeHide() {
    if (m_Closing || !m_SelfRect) return;
    m_Closing = true;
    const float width = m_BG && m_BG->rectTransform() ? m_BG->rectTransform()->rect().width : 0;
    // Slides right by the background's own width, for example from 0 to 355; y is left alone, so
    // Update can still raise the notice meanwhile.
    m_Tweener = engine::Tween::Value(
        &gameObject(), m_SelfRect->anchoredPosition.x, width, kSlideSeconds,
        [rect = m_SelfRect](float x) { rect->anchoredPosition.x = x; }, this);
    // The panel hears of the close when the slide is complete, not at the click.
    m_Tweener.OnComplete([this] {
        if (m_ChatUI) m_ChatUI->OnItemClick(this);
    });
}
