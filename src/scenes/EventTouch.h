// A touch pad whose object name is the number of the pad it plays ("0" to "10"): a touch sends
// that pad's hit straight to the current run's drum logic. Any other name sends nothing.
#pragma once

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"

class EventTouch : public engine::Component, public engine::IPointerDownHandler {
public:
    void OnPointerDown(engine::PointerEventData& e) override;
};
