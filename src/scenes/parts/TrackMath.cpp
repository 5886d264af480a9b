// Track geometry.
#include "scenes/parts/TrackMath.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/scene/Rotation.h"

// Maps track distances to spline lengths and builds rotations, giving 0 or the identity for
// unusable input. With flip 1, distance 13.25 gives 16.75 / 33.5, half the length.
float TrackMath::SplineDistance(float distance, int flip, float length) {
    if (!(length > 0) || !std::isfinite(length)) return 0;
    const float s = length * ((distance * static_cast<float>(flip) + kNearEnd) / kSpan);
    if (!(s > 0)) return 0;  // NaN too
    return std::min(s, length);
}

glm::quat TrackMath::LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float f = glm::length(forward), u = glm::length(up);
    if (!(f > 1e-6f) || !(u > 1e-6f) || !std::isfinite(f) || !std::isfinite(u)) return {1, 0, 0, 0};
    // The cross product of two unit vectors shrinks to zero as they become parallel or opposite.
    if (glm::length(glm::cross(forward / f, up / u)) <= 1e-6f) return {1, 0, 0, 0};
    return engine::scene::LookRotation(forward, up);
}
