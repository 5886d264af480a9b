// Frames along a spline.
#include "engine/spline/CurveSample.h"

#include <glm/geometric.hpp>

#include "engine/scene/Rotation.h"

namespace engine {

// Derives orientation from a sample's tangent, up vector and roll, and blends two samples. The
// rolled up vector feeds both the rotation and the sideways direction; the roll turns about the
// fixed forward axis, not about the tangent.
glm::vec3 CurveSample::RolledUp() const { return scene::AngleAxis(roll, scene::kForward) * up; }

glm::quat CurveSample::Rotation() const { return scene::LookRotation(tangent, RolledUp()); }

glm::vec3 CurveSample::Sideways() const {
    const glm::vec3 c = glm::cross(RolledUp(), tangent);
    const float len = glm::length(c);
    // An up vector parallel to the tangent gives no cross product to normalise.
    return len > 1e-5f ? c / len : glm::vec3(0);
}

CurveSample CurveSample::Lerp(const CurveSample& a, const CurveSample& b, float t) {
    CurveSample s;
    s.location = a.location + (b.location - a.location) * t;
    const glm::vec3 tan = a.tangent + (b.tangent - a.tangent) * t;
    // Opposite tangents cancel halfway, so a's is kept there.
    s.tangent = glm::length(tan) > 1e-6f ? glm::normalize(tan) : a.tangent;
    // Not normalised, so it can be shorter than either input.
    s.up = a.up + (b.up - a.up) * t;
    s.scale = a.scale + (b.scale - a.scale) * t;
    s.roll = a.roll + (b.roll - a.roll) * t;
    s.distanceInCurve = a.distanceInCurve + (b.distanceInCurve - a.distanceInCurve) * t;
    s.timeInCurve = a.timeInCurve + (b.timeInCurve - a.timeInCurve) * t;
    return s;
}

}  // namespace engine
