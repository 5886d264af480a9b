// A cubic Bezier spline on an object, in that object's local frame: nodes, the curves between
// them, the length and samples by spline time (node index plus fraction) or by distance.
// Changing a node marks the curves stale and tells the listeners at once (a mesh bent along the
// spline rebuilds on its next draw); the curves are rebuilt on the next read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/GameObject.h"
#include "engine/spline/CubicBezierCurve.h"
#include "engine/spline/SplineNode.h"

namespace engine {

class Spline : public Component {
public:
    using ListenerId = uint64_t;

    Spline();
    std::unique_ptr<Component> Clone() const override;
    void ReadLayout(LayoutFields& fields) override;

    size_t NodeCount() const { return m_Nodes.size(); }
    const SplineNode& Node(size_t i) const { return m_Nodes[i]; }
    void SetNode(size_t i, const SplineNode& node);
    void SetNodePosition(size_t i, const glm::vec3& position);
    void AddNode(const SplineNode& node);
    void InsertNode(size_t index, const SplineNode& node);
    // At least two nodes stay.
    bool RemoveNode(size_t index);

    float Length() const;
    // t from 0 to NodeCount() - 1: node index plus the fraction of the curve after it; clamped.
    CurveSample GetSample(float t) const;
    // d from 0 to Length(), clamped.
    CurveSample GetSampleAtDistance(float d) const;
    const std::vector<CubicBezierCurve>& Curves() const;

    ListenerId AddChangedListener(std::function<void()> fn);
    void RemoveChangedListener(ListenerId id);
    // Counts every change, so that a user can tell whether it has seen the latest.
    uint64_t Version() const { return m_Version; }

private:
    void Changed();
    void Rebuild() const;

    std::vector<SplineNode> m_Nodes;
    mutable std::vector<CubicBezierCurve> m_Curves;
    mutable bool m_Stale = true;
    mutable float m_Length = 0;
    std::vector<std::pair<ListenerId, std::function<void()>>> m_Listeners;
    ListenerId m_NextListener = 1;
    uint64_t m_Version = 1;
};

}  // namespace engine
