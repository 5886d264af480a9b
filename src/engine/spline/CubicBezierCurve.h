// The cubic Bezier curve between two spline nodes, with an arc-length table of fixed size so
// that sampling by distance and rebuilding after a node moved never allocate.
#pragma once

#include <array>

#include "engine/spline/CurveSample.h"
#include "engine/spline/SplineNode.h"

namespace engine {

class CubicBezierCurve {
public:
    static constexpr int kSteps = 30;

    void Set(const SplineNode& n1, const SplineNode& n2);
    float Length() const { return m_Length; }
    // t from 0 to 1 along the curve's parameter.
    CurveSample GetSample(float t) const;
    // d from 0 to Length(), clamped.
    CurveSample GetSampleAtDistance(float d) const;

private:
    glm::vec3 Location(float t) const;
    glm::vec3 Tangent(float t) const;

    SplineNode m_N1, m_N2;
    glm::vec3 m_P[4]{};
    std::array<CurveSample, kSteps + 1> m_Table{};
    float m_Length = 0;
};

}  // namespace engine
