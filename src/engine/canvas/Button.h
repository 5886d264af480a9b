// A button: a click while interactable raises onClick.
#pragma once

#include "engine/GameObject.h"
#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/UIEvent.h"

namespace engine {

class Button : public Component, public IPointerClickHandler {
public:
    std::unique_ptr<Component> Clone() const override;
    void ReadLayout(LayoutFields& fields) override;
    void OnPointerClick(PointerEventData& e) override;

    bool interactable = true;
    UIEvent<> onClick;
};

}  // namespace engine
