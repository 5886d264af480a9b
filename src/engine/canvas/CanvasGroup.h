// A subtree's shared alpha, whether pointer hits may land in it at all, and whether its widgets
// answer them (a group that is not interactable still blocks what lies beneath it).
#pragma once

#include "engine/GameObject.h"
// RectMask2D has a file of its own; code that sets up groups and masks finds it here too.
#include "engine/canvas/RectMask2D.h"

namespace engine {

class CanvasGroup : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<CanvasGroup>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;

    // False when a group on the object or above it is not interactable.
    static bool AllowsInteraction(const GameObject& object);
};

}  // namespace engine
