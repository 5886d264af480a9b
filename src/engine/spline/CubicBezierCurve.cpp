// Bezier points, tangents and the arc-length table.
#include "engine/spline/CubicBezierCurve.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace engine {

// Turns two nodes into four control points and tabulates the curve at even parameter steps, with
// the length run up so far. Sampling by parameter evaluates the curve directly and reads only its
// distance from the table; sampling by distance searches the table for the parameter first. Set
// has to run before any sampling, and again after a node changes, since the nodes are copied.
void CubicBezierCurve::Set(const SplineNode& n1, const SplineNode& n2) {
    m_N1 = n1;
    m_N2 = n2;
    m_P[0] = n1.position;
    m_P[1] = n1.direction;
    // The second node's handle mirrored through its position: a node at z = 1 with its handle at
    // 1.5 gives 0.5.
    m_P[2] = 2.0f * n2.position - n2.direction;
    m_P[3] = n2.position;
    m_Length = 0;
    glm::vec3 prev = m_P[0];
    // Both ends are included, which fills kSteps + 1 entries; the first adds no length.
    for (int i = 0; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        const glm::vec3 p = Location(t);
        m_Length += glm::length(p - prev);
        prev = p;
        CurveSample s = GetSample(t);
        // GetSample read its distance from the table still being filled, so the running length
        // replaces it.
        s.distanceInCurve = m_Length;
        m_Table[static_cast<size_t>(i)] = s;
    }
}

glm::vec3 CubicBezierCurve::Location(float t) const {
    const float u = 1 - t;
    return u * u * u * m_P[0] + 3 * u * u * t * m_P[1] + 3 * u * t * t * m_P[2] + t * t * t * m_P[3];
}

glm::vec3 CubicBezierCurve::Tangent(float t) const {
    const float u = 1 - t;
    const glm::vec3 d =
        3 * u * u * (m_P[1] - m_P[0]) + 6 * u * t * (m_P[2] - m_P[1]) + 3 * t * t * (m_P[3] - m_P[2]);
    const float len = glm::length(d);
    // The derivative vanishes where a handle lies on its node; the chord stands in, and +z when
    // the ends coincide too.
    if (len > 1e-6f) return d / len;
    const glm::vec3 chord = m_P[3] - m_P[0];
    return glm::length(chord) > 1e-6f ? glm::normalize(chord) : glm::vec3(0, 0, 1);
}

CurveSample CubicBezierCurve::GetSample(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    CurveSample s;
    s.location = Location(t);
    s.tangent = Tangent(t);
    s.up = m_N1.up + (m_N2.up - m_N1.up) * t;
    s.scale = m_N1.scale + (m_N2.scale - m_N1.scale) * t;
    s.roll = m_N1.roll + (m_N2.roll - m_N1.roll) * t;
    s.timeInCurve = t;
    // Distance by the table (exact at the table's steps).
    const float pos = t * kSteps;
    // At t = 1 pos is 30; the cap gives i = 29 and f = 1, so i + 1 stays inside the table.
    const int i = std::min(static_cast<int>(pos), kSteps - 1);
    const float f = pos - static_cast<float>(i);
    const auto& a = m_Table[static_cast<size_t>(i)];
    const auto& b = m_Table[static_cast<size_t>(i) + 1];
    s.distanceInCurve = a.distanceInCurve + (b.distanceInCurve - a.distanceInCurve) * f;
    return s;
}

CurveSample CubicBezierCurve::GetSampleAtDistance(float d) const {
    if (d <= 0) return m_Table.front();
    if (d >= m_Length) return m_Table.back();
    const auto it = std::lower_bound(m_Table.begin(), m_Table.end(), d,
                                     [](const CurveSample& s, float v) { return s.distanceInCurve < v; });
    // A NaN distance passes both range checks and ends up here; without this the step back below
    // would leave the table.
    if (it == m_Table.begin()) return *it;
    const CurveSample& b = *it;
    const CurveSample& a = *(it - 1);
    const float span = b.distanceInCurve - a.distanceInCurve;
    // With a at 0.4, b at 0.6 and d = 0.5, f is 0.5.
    const float f = span > 0 ? (d - a.distanceInCurve) / span : 0;
    // Between two steps: the location on the curve itself at the matching parameter.
    CurveSample s = GetSample(a.timeInCurve + (b.timeInCurve - a.timeInCurve) * f);
    s.distanceInCurve = d;
    return s;
}

}  // namespace engine
