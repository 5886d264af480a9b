// A chat row.
#include "ui/dialogs/ChatItem.h"

#include <algorithm>

#include "engine/canvas/Canvas.h"
#include "engine/canvas/ContentSizeFitter.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "ui/framework/UIParts.h"

using ui::Part;

namespace {

// Fills a chat bubble and sizes it in an order that matters: SetText, then CalculateSize, which
// lets the message take its natural width and clamps it, then SizeY, which fits the background
// around the message and returns the row's height. Parts missing from the layout are skipped.
struct Paths {
    static constexpr const char* BG = "BG";
    static constexpr const char* Nickname = "BG/Nickname";
    static constexpr const char* Content = "BG/Content";
};

}  // namespace

void ChatItem::Awake() {
    auto& root = gameObject();
    m_BG = Part<engine::Image>(root, Paths::BG);
    m_Nickname = Part<engine::Text>(root, Paths::Nickname);
    m_Content = Part<engine::Text>(root, Paths::Content);
    m_SizeFitter = Part<engine::ContentSizeFitter>(root, Paths::Content);
}

void ChatItem::SetText(const std::string& nickname, const std::string& content) {
    // A row whose earlier message was clamped has its fitter switched off; without this the new
    // message would keep the old fixed width.
    if (m_SizeFitter) m_SizeFitter->horizontalFit = engine::ContentSizeFitter::Fit::Preferred;
    if (m_Nickname) m_Nickname->SetText(nickname);
    if (m_Content) m_Content->SetText(content);
}

void ChatItem::CalculateSize() {
    // The width read below is a layout result, so the canvas is laid out first to account for the
    // new text.
    if (auto* canvas = gameObject().GetComponentInParent<engine::Canvas>()) canvas->Layout();
    auto* rect = m_Content ? m_Content->rectTransform() : nullptr;
    if (!rect) return;
    const float w = rect->rect().width;
    // A width of 700 becomes 500 and one of 90 becomes 160; 300 is within the range and leaves the
    // fitter in charge.
    const float clamped = std::clamp(w, kMinWidth, kMaxWidth);
    if (clamped == w) return;
    // Left on preferred, the fitter would replace the clamped width at the next layout.
    if (m_SizeFitter) m_SizeFitter->horizontalFit = engine::ContentSizeFitter::Fit::Unconstrained;
    rect->SetSizeWithCurrentAnchors(0, clamped);
    rect->SetSizeWithCurrentAnchors(1, rect->rect().height);
}

float ChatItem::SizeY() {
    auto* rect = m_Content ? m_Content->rectTransform() : nullptr;
    auto* bg = m_BG ? m_BG->rectTransform() : nullptr;
    if (!rect || !bg) return kSpace;
    // A message of 300 by 60 gives a bubble of 340 by 110, and the row then takes 115 with the
    // space below.
    const glm::vec2 size{rect->rect().width + kPadWidth, rect->rect().height + kPadHeight};
    bg->SetSizeWithCurrentAnchors(0, size.x);
    bg->SetSizeWithCurrentAnchors(1, size.y);
    return size.y + kSpace;
}
