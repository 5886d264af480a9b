// The two-drum scene's two round buttons, bass drum and snare. A pointer-down on the panel, in
// canvas units measured across from the screen's middle and up from its bottom edge, hits the
// bass drum when inside its circle, else the snare when inside its one (the bass drum wins where
// they overlap); the hit goes straight to the current run's drum logic. The scene plays the
// button when it draws the hit.
#pragma once

#include <optional>

#include "core/EPad.h"
#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"

class TaiGuTouch : public engine::Component, public engine::IPointerDownHandler {
public:
    void OnPointerDown(engine::PointerEventData& e) override;
    // The pad a screen point hits, if any.
    std::optional<EPad> PadAt(const glm::vec2& screen) const;

    engine::GameObject* m_ButtonBD = nullptr;
    engine::GameObject* m_ButtonSD = nullptr;
};
