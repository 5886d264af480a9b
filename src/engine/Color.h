// An RGBA colour with components from 0 to 1.
#pragma once

namespace engine {
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};
}  // namespace engine
