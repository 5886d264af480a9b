// The flat lane scene's touch panel: round on-screen drums whose object names give their pads. A
// pointer-down on the panel hits the first button (in child order) whose circle holds the point,
// measured in canvas units from the screen's centre; the hit goes straight to the current run's
// drum logic, as a keyboard hit of device 0 at full velocity, and the button plays.
#pragma once

#include <array>
#include <vector>

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"

class GameScene2Touch : public engine::Component, public engine::IPointerDownHandler {
public:
    static constexpr std::array<const char*, 11> kButtonNames = {"BD1", "BD2", "SD1", "SD2", "HH1", "HH2",
                                                                 "HT",  "LT",  "FT",  "CY",  "LC"};

    // Collects the buttons: the children with a rectangle, in child order.
    void Bind();
    void OnPointerDown(engine::PointerEventData& e) override;
    // The button a screen point hits, or null.
    engine::GameObject* ButtonAt(const glm::vec2& screen) const;

    std::vector<engine::GameObject*> m_Buttons;
};
