// Rotations in the engine's convention: left-handed axes (x right, y up, z forward), Euler angles
// in degrees applied z first, then x, then y, and decomposed back into 0..360.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::scene {

inline constexpr glm::vec3 kRight{1, 0, 0};
inline constexpr glm::vec3 kUp{0, 1, 0};
inline constexpr glm::vec3 kForward{0, 0, 1};

// The rotation of `degrees` about `axis`; positive angles turn clockwise seen along the axis
// (90 about x turns forward into down, 90 about y turns forward into right).
glm::quat AngleAxis(float degrees, const glm::vec3& axis);
// z, then x, then y: q = y * x * z.
glm::quat Euler(const glm::vec3& degrees);
inline glm::quat Euler(float x, float y, float z) { return Euler(glm::vec3(x, y, z)); }
// Each angle in 0..360; at x = +-90 the whole turn about the vertical goes into y.
glm::vec3 ToEuler(const glm::quat& q);
// The rotation whose forward is `forward` and whose up lies in the plane of forward and `up`.
// A zero forward gives the identity; an up parallel to forward is replaced by another axis.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = kUp);
// Angle between two rotations, in degrees (0..180).
float Angle(const glm::quat& a, const glm::quat& b);

}  // namespace engine::scene
