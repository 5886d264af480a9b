// Easing curves of the tweens: t from 0 to 1 in, eased factor out. The tweens' default is
// OutQuad, the curve the screens and the cameras use when they ask for no other.
#pragma once

#include <string_view>

namespace engine {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    OutBack
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;

float Evaluate(Ease ease, float t);
// "linear", "inQuad", ...; an unknown name gives the default.
Ease EaseFromName(std::string_view name);

}  // namespace engine
