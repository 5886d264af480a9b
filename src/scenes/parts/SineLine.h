// One lane line, between two lanes or at a track's edge: a two-point line on the straight track,
// or a line through the spline's samples that can wobble sideways with a travelling sine wave. A
// flash (white, then back) with a short wobble marks a group of hits. It draws through the line
// renderer on its own object.
#pragma once

#include <glm/vec3.hpp>
#include <vector>

#include "engine/GameObject.h"
#include "engine/spline/CurveSample.h"

namespace engine {
class LineRenderer;
}

class SineLine : public engine::Component {
public:
    static constexpr float kFlashColour_s = 0.15f;
    static constexpr float kFlashWobble_s = 1.0f;
    // The texture scrolls this many texture widths per second along the line.
    static constexpr float kScrollPerSecond = 0.5f;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SineLine>(*this); }
    void Awake() override;

    int Step = 0;
    float Len = 33.5f;
    float Speed = -30;        // radians per second of real time
    float Amplitude = 0.12f;  // the wobble a flash starts with
    float _SineOffset = 0;
    float _SineScaleX = 140;
    float _SineScaleY = 0;  // the wobble now
    float m_PositionX = 0;  // sideways from the track's centre
    engine::LineRenderer* lineRenderer = nullptr;
    glm::vec3 startPos{0, 0, 0}, endPos{0, 0, 0};
    float origRgb = 1, origAlpha = 1;

    // The line's start width; setting it sets both ends.
    float Width() const;
    void SetWidth(float width);

    // `step` points in the resting grey level and opacity; two points lie straight along z from
    // -3.5 to Len - 3.5.
    void Init(int step, float rgb, float a);
    // Lays the line along the samples (one per point), 0.01 above the track; every fixed step
    // on the spline track.
    void _FixedUpdate(const std::vector<engine::CurveSample>& samples);
    void Flash();
    // The wobble of the point at `param` (0 to Step) now.
    float Sine(float param) const;

private:
    void SetColour(float grey, float alpha);
};
