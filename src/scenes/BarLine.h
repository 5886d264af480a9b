// A bar line drawn across bent tracks: a line along a small spline of its own, one node per
// reference spline, each node placed on its reference at the same track distance. It works on the
// Spline and the LineRenderer of its own object.
#pragma once

#include <vector>

#include "engine/GameObject.h"

namespace engine {
class LineRenderer;
class Spline;
}  // namespace engine

class BarLine : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<BarLine>(*this); }
    void Awake() override;

    engine::Spline* m_Spline = nullptr;
    engine::LineRenderer* lineRenderer = nullptr;
    int Step = 20;

    // The line's start width; setting it sets both ends.
    float Width() const;
    void SetWidth(float width);

    // `step` segments (step + 1 points), both ends in the grey `rgb` at opacity `a`.
    void Init(int step, float rgb, float a);
    // Node i onto refer[i] at the track distance (-3.5 at a reference's start, 30 at its end,
    // not clamped), then the line's points evenly along the bar line's own spline. Nodes beyond
    // the references keep their places.
    void Move(float distance, const std::vector<engine::Spline*>& refer);
};
