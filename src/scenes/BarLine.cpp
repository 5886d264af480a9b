// The bar line across bent tracks.
#include "scenes/BarLine.h"

#include <algorithm>

#include "engine/render/LineRenderer.h"
#include "engine/spline/Spline.h"
#include "scenes/parts/TrackMath.h"

// Lays a line over the references in two passes: Move puts the spline's nodes on them, then
// samples that spline for the line's points. Awake must have found the components first; without a
// spline Move does nothing, and without a renderer only the nodes move.
void BarLine::Awake() {
    m_Spline = gameObject().GetComponent<engine::Spline>();
    lineRenderer = gameObject().GetComponent<engine::LineRenderer>();
}

float BarLine::Width() const { return lineRenderer ? lineRenderer->startWidth : 0.0f; }

void BarLine::SetWidth(float width) {
    if (!lineRenderer) return;
    lineRenderer->startWidth = width;
    lineRenderer->endWidth = width;
}

void BarLine::Init(int step, float rgb, float a) {
    Step = std::max(0, step);
    if (!lineRenderer) return;
    lineRenderer->startColor = {rgb, rgb, rgb, a};
    lineRenderer->endColor = lineRenderer->startColor;
    lineRenderer->SetPositionCount(static_cast<size_t>(Step) + 1);
}

void BarLine::Move(float distance, const std::vector<engine::Spline*>& refer) {
    if (!m_Spline) return;
    // Turns the distance into a fraction of the reference, so curves of different lengths line up:
    // 13.25, halfway between -3.5 and 30, gives 0.5.
    const float along = (distance + TrackMath::kNearEnd) / TrackMath::kSpan;
    for (size_t i = 0; i < m_Spline->NodeCount() && i < refer.size(); ++i) {
        const engine::Spline* r = refer[i];
        if (!r) continue;
        // The spline clamps a distance outside its length to its ends.
        const engine::CurveSample s = r->GetSampleAtDistance(along * r->Length());
        m_Spline->SetNodePosition(i, s.location + r->transform().position());
    }
    if (!lineRenderer) return;
    // The smaller count prevents writing past the renderer's points when Init has not sized them
    // for Step.
    const size_t points = std::min(lineRenderer->positionCount(), static_cast<size_t>(Step) + 1);
    const float length = m_Spline->Length();
    for (size_t j = 0; j < points; ++j) {
        const float t = Step > 0 ? static_cast<float>(j) / static_cast<float>(Step) : 0.0f;
        lineRenderer->SetPosition(j, m_Spline->GetSampleAtDistance(t * length).location);
    }
}
