// Sliding the hint bar.
#include "ui/framework/ShortcutPads.h"

#include "engine/canvas/RectTransform.h"
#include "engine/tween/Tween.h"

void ShortcutPads::Awake() {
    if (engine::GameObject* bg = gameObject().Find("BG")) m_BG = bg->GetComponent<engine::RectTransform>();
}

void ShortcutPads::Show() {
    if (m_BG) engine::Tween::AnchorPos(*m_BG, {m_BG->anchoredPosition.x, kShownY}, kSlideSeconds);
}

void ShortcutPads::Hide() {
    if (m_BG) engine::Tween::AnchorPos(*m_BG, {m_BG->anchoredPosition.x, kHiddenY}, kSlideSeconds);
}
