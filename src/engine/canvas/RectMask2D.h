// Clips what its children draw, and where they can be hit, to its rectangle (scroll viewports,
// marquee strips).
#pragma once

#include "engine/GameObject.h"

namespace engine {

class RectMask2D : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<RectMask2D>(*this); }
};

}  // namespace engine
