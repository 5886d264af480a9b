// Anything with a tint that animations and tweens can fade: sprites, images, texts.
#pragma once

#include "engine/Color.h"

namespace engine {

class IColorTarget {
public:
    virtual ~IColorTarget() = default;
    virtual Color GetColor() const = 0;
    virtual void SetColor(const Color& c) = 0;
};

}  // namespace engine
