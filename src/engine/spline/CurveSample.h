// A point of a spline: location, tangent, up vector, scale and roll there, and how far along it
// lies. Its rotation looks along the tangent with the up vector turned by the roll about z.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {

struct CurveSample {
    glm::vec3 location{0, 0, 0};
    glm::vec3 tangent{0, 0, 1};  // unit length
    glm::vec3 up{0, 1, 0};
    glm::vec2 scale{1, 1};
    float roll = 0;
    float distanceInCurve = 0;
    float timeInCurve = 0;

    glm::vec3 RolledUp() const;
    glm::quat Rotation() const;
    // The up vector turned by the roll, crossed with the tangent and normalised; zero when that
    // has no length (the lane scenes offset lanes along it).
    glm::vec3 Sideways() const;
    static CurveSample Lerp(const CurveSample& a, const CurveSample& b, float t);
};

}  // namespace engine
