// A subtree's shared alpha, and whether pointer hits may land in it at all.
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
};

}  // namespace engine
