// One node of a cubic Bezier spline, in the spline object's local frame: where the curve passes,
// the handle point that sets its direction there (the next curve leaves towards it, the previous
// one arrives from its mirror), the up vector, a scale and a roll in degrees.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {

struct SplineNode {
    glm::vec3 position{0, 0, 0};
    glm::vec3 direction{0, 0, 1};
    glm::vec3 up{0, 1, 0};
    glm::vec2 scale{1, 1};
    float roll = 0;
};

}  // namespace engine
