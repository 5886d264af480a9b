// A subtree's shared alpha, and whether pointer hits may land in it at all.
#pragma once

#include "engine/GameObject.h"

namespace engine {

class CanvasGroup : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<CanvasGroup>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Clips what its children draw, and where they can be hit, to its rectangle.
class RectMask2D : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<RectMask2D>(*this); }
};

}  // namespace engine
