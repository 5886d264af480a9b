// Easing curves.
#include "engine/tween/Ease.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Maps the progress of a tween to an eased factor, and curve names to enum values. Evaluate clamps
// t first, so a time outside 0 to 1 gives the curve's end value; OutBack alone leaves that range
// on its way. EaseFromName scans a fixed table and falls back to the default, so its result is
// always a curve Evaluate handles.
float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float kPi = 3.14159265358979f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            // Both halves meet at 0.5; t of 0.25 gives 0.125 and 0.75 gives 0.875.
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            const float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1;
            const float u = t - 1;
            // Climbs to about 1.1 near t = 0.58 before it settles at 1, so whatever is tweened
            // must bear values past its end.
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

Ease EaseFromName(std::string_view name) {
    struct Entry {
        std::string_view name;
        Ease ease;
    };
    static constexpr Entry kNames[] = {
        {"linear", Ease::Linear},         {"inQuad", Ease::InQuad},   {"outQuad", Ease::OutQuad},
        {"inOutQuad", Ease::InOutQuad},   {"inCubic", Ease::InCubic}, {"outCubic", Ease::OutCubic},
        {"inOutCubic", Ease::InOutCubic}, {"inSine", Ease::InSine},   {"outSine", Ease::OutSine},
        {"inOutSine", Ease::InOutSine},   {"outBack", Ease::OutBack},
    };
    for (const auto& e : kNames) {
        if (e.name == name) return e.ease;
    }
    return kDefaultEase;
}

}  // namespace engine
