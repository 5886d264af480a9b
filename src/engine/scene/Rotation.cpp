// Euler angles, look rotations and angle-axis rotations in the engine's convention.
#include "engine/scene/Rotation.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

namespace engine::scene {
namespace {

float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    // -0.0001 wraps to 359.9999; keep values that round to 360 at 0.
    if (d >= 360.0f - 1e-4f) d = 0;
    return d;
}

}  // namespace

glm::quat AngleAxis(float degrees, const glm::vec3& axis) {
    const float len = glm::length(axis);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    return glm::angleAxis(glm::radians(degrees), axis / len);
}

glm::quat Euler(const glm::vec3& degrees) {
    return AngleAxis(degrees.y, kUp) * AngleAxis(degrees.x, kRight) * AngleAxis(degrees.z, kForward);
}

glm::vec3 ToEuler(const glm::quat& q) {
    // R = Ry * Rx * Rz. glm matrices are column-major: m[col][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1];  // row 1, column 2 = -sin(x)
    float x, y, z;
    if (m12 <= -0.99999f || m12 >= 0.99999f) {
        // Looking straight up or down: z and y turn about the same axis; put it all in y.
        x = m12 < 0 ? 90.0f : -90.0f;
        z = 0;
        y = glm::degrees(std::atan2(-m[0][2], m[0][0]));
    } else {
        x = glm::degrees(std::asin(-m12));
        y = glm::degrees(std::atan2(m[2][0], m[2][2]));
        z = glm::degrees(std::atan2(m[0][1], m[1][1]));
    }
    return {Wrap360(x), Wrap360(y), Wrap360(z)};
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 f = forward / len;
    glm::vec3 right = glm::cross(up, f);
    if (glm::length(right) < 1e-6f) {
        // Up along forward: any perpendicular up will do; take the one nearest world up.
        right = glm::cross(std::abs(f.y) < 0.999f ? kUp : kForward, f);
    }
    right = glm::normalize(right);
    const glm::vec3 u = glm::cross(f, right);
    glm::mat3 m;
    m[0] = right;
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

float Angle(const glm::quat& a, const glm::quat& b) {
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(d));
}

}  // namespace engine::scene
