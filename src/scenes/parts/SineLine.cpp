// Lane lines: their points, their wave and their flash.
#include "scenes/parts/SineLine.h"

#include <cmath>

#include "engine/FrameLoop.h"
#include "engine/Runtime.h"
#include "engine/render/LineRenderer.h"
#include "engine/tween/Tween.h"

// Drives one line renderer: Init sets the point count and resting colour, _FixedUpdate lays the
// points along curve samples with a sine offset and scrolls the texture, and Flash tweens colour
// and wobble back to rest. Awake looks the renderer up, so it must run before Init, which
// otherwise only stores its values. The wobble amplitude is shared: Flash writes it, and
// _FixedUpdate and Sine read it.
void SineLine::Awake() { lineRenderer = gameObject().GetComponent<engine::LineRenderer>(); }

float SineLine::Width() const { return lineRenderer ? lineRenderer->startWidth : 0.0f; }

void SineLine::SetWidth(float width) {
    if (!lineRenderer) return;
    lineRenderer->startWidth = width;
    lineRenderer->endWidth = width;
}

void SineLine::SetColour(float grey, float alpha) {
    if (!lineRenderer) return;
    lineRenderer->startColor = {grey, grey, grey, alpha};
    lineRenderer->endColor = lineRenderer->startColor;
}

void SineLine::Init(int step, float rgb, float a) {
    Step = step;
    origRgb = rgb;
    origAlpha = a;
    if (!lineRenderer) return;
    lineRenderer->SetPositionCount(static_cast<size_t>(std::max(0, step)));
    // Other point counts get no positions here; they are placed by _FixedUpdate.
    if (step == 2) {
        startPos = {m_PositionX, 0, -3.5f};
        endPos = {m_PositionX, 0, Len - 3.5f};
        lineRenderer->SetPosition(0, startPos);
        lineRenderer->SetPosition(1, endPos);
    }
    SetColour(rgb, a);
}

void SineLine::_FixedUpdate(const std::vector<engine::CurveSample>& samples) {
    if (!lineRenderer) return;
    const float r = static_cast<float>(runtime().RealtimeSinceStartup());
    const float x = m_PositionX;
    // Stopping at the shorter of points and samples keeps both indexes in range; points beyond the
    // samples stay where they were.
    const size_t n = std::min(static_cast<size_t>(std::max(0, Step)), samples.size());
    for (size_t i = 0; i < n; ++i) {
        const engine::CurveSample& s = samples[i];
        const glm::vec3 side = s.Sideways();
        // With Step 100 and the default _SineScaleX of 140, neighbouring points are 1.4 radians
        // apart in the wave.
        const float wave =
            _SineScaleY *
            std::sin(_SineOffset + (static_cast<float>(i) / static_cast<float>(Step)) * _SineScaleX +
                     r * Speed);
        lineRenderer->SetPosition(i, {wave + s.location.x + side.x * x, s.location.y + side.y * x + 0.01f,
                                      s.location.z + side.z * x});
    }
    lineRenderer->material.textureOffset.x +=
        kScrollPerSecond * static_cast<float>(engine::FrameLoop::kFixedDeltaTime);
    // Kept small, so that the offset never loses its precision over a long session.
    lineRenderer->material.textureOffset.x = std::fmod(lineRenderer->material.textureOffset.x, 1.0f);
}

void SineLine::Flash() {
    SetColour(1, 1);
    engine::GameObject* owner = &gameObject();
    // v runs from 1 down to 0: with a resting grey of 0.4 the line is at 1, then 0.7 when v is
    // 0.5, then 0.4.
    engine::Tween::Value(owner, 1, 0, kFlashColour_s, [this](float v) {
        SetColour(origRgb + (1 - origRgb) * v, origAlpha + (1 - origAlpha) * v);
    });
    _SineScaleY = Amplitude;
    engine::Tween::Value(owner, Amplitude, 0, kFlashWobble_s, [this](float v) { _SineScaleY = v; });
}

float SineLine::Sine(float param) const {
    const float r = static_cast<float>(runtime().RealtimeSinceStartup());
    // A Step of 0 would divide by zero, so it counts as 1.
    const float step = Step > 0 ? static_cast<float>(Step) : 1.0f;
    return _SineScaleY * std::sin(_SineOffset + _SineScaleX * (param / step) + r * Speed);
}
