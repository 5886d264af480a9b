// The hint bar at a panel's lower edge that names the drum pads acting as shortcuts there. Its
// background slides up into view when the bar is switched on, and down out of it on Hide.
#pragma once

#include "engine/GameObject.h"

namespace engine {
class RectTransform;
}

class ShortcutPads : public engine::Component {
public:
    static constexpr float kShownY = 0;
    static constexpr float kHiddenY = -45;
    static constexpr float kSlideSeconds = 0.2f;

    void Awake() override;
    void OnEnable() override { Show(); }

    void Show();
    void Hide();

    // The part that slides.
    engine::RectTransform* m_BG = nullptr;
};
