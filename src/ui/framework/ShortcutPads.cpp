// Sliding the hint bar.
#include "ui/framework/ShortcutPads.h"

#include <algorithm>

#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/tween/Tween.h"

// Fits the hint bar to its text and slides its background between two heights; Awake comes first,
// as it finds the parts and notes the layout's width.
const ui::Needs& ShortcutPads::LayoutNeeds() {
    static const ui::Needs needs = {{kBG, "RectTransform"}, {kText, "Text"}};
    return needs;
}

void ShortcutPads::Awake() {
    if (engine::GameObject* bg = gameObject().Find(kBG)) m_BG = bg->GetComponent<engine::RectTransform>();
    m_Text = gameObject().GetComponentInChildren<engine::Text>(true);
    if (m_BG) m_LayoutWidth = m_BG->sizeDelta.x;
}

void ShortcutPads::SetText(const std::string& text) {
    if (!m_Text) return;
    m_Text->SetText(text);
    // Compared with the layout's width, not the present one, so the bar can shrink again: with
    // 300, a text of 260 gives 340 and one of 100 gives 300.
    if (m_BG) m_BG->sizeDelta.x = std::max(m_LayoutWidth, m_Text->preferredWidth() + 2 * kTextMargin);
}

void ShortcutPads::Show() {
    if (m_BG) engine::Tween::AnchorPos(*m_BG, {m_BG->anchoredPosition.x, kShownY}, kSlideSeconds);
}

void ShortcutPads::Hide() {
    if (m_BG) engine::Tween::AnchorPos(*m_BG, {m_BG->anchoredPosition.x, kHiddenY}, kSlideSeconds);
}
