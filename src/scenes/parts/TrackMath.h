// Shared geometry of the lane scenes: where a track distance lies on a spline (distance -3.5 at
// its start, 30 at its end), and a look rotation that is safe for any vectors.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

class TrackMath {
public:
    TrackMath() = delete;

    // Distance of the near end before the judge line, and the whole span the track draws.
    static constexpr float kNearEnd = 3.5f;
    static constexpr float kSpan = 33.5f;

    // L × ((d × flip + 3.5) / 33.5), clamped to 0..L; 0 when L is not a positive length.
    static float SplineDistance(float distance, int flip, float length);
    // The rotation whose forward is `forward` with up as near to `up` as it can be; the identity
    // when forward has no length or is parallel to up (or either is not finite).
    static glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up);
};
