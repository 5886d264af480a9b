// The hint bar at a panel's lower edge that names the drum pads acting as shortcuts there. Its
// background slides up into view when the bar is switched on, and down out of it on Hide; it grows
// wider than its layout when a text needs the room (English words are longer).
#pragma once

#include <string>

#include "engine/GameObject.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class RectTransform;
class Text;
}  // namespace engine

class ShortcutPads : public engine::Component {
public:
    static constexpr const char* kLayout = "Prefab/UI/ShortcutPads";
    static constexpr const char* kBG = "BG";
    // The bar's text: the first text inside it.
    static constexpr const char* kText = "BG/Text";
    static const ui::Needs& LayoutNeeds();

    static constexpr float kShownY = 0;
    static constexpr float kHiddenY = -45;
    static constexpr float kSlideSeconds = 0.2f;
    // Room between the text and either end of the bar.
    static constexpr float kTextMargin = 40;

    void Awake() override;
    void OnEnable() override { Show(); }

    void Show();
    void Hide();
    // Shows the text, the bar at least as wide as its layout makes it.
    void SetText(const std::string& text);

    // The part that slides.
    engine::RectTransform* m_BG = nullptr;
    engine::Text* m_Text = nullptr;
    float m_LayoutWidth = 0;
};
