// Line renderer fields and interpolation.
#include "engine/render/LineRenderer.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

// Loads the line's settings and supplies its colours and transform for drawing. The width and
// colour ends are stored here, and values between them are worked out on demand.
void LineRenderer::ReadLayout(LayoutFields& fields) {
    ReadRendererFields(fields);
    ReadMaterial(fields, material);
    fields.Get("points", m_Points);
    fields.Get("startWidth", startWidth);
    fields.Get("endWidth", endWidth);
    fields.Get("startColor", startColor);
    fields.Get("endColor", endColor);
    fields.Get("useWorldSpace", useWorldSpace);
}

// Linear in each channel, with t not clamped: alpha from 1 to 0 gives 0.75 at t = 0.25.
Color LineRenderer::ColorAt(float t) const {
    return {startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
            startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
}

void LineRenderer::Describe(DrawItem& item) const {
    // World-space points take the identity, or the object's transform would move them again.
    item.world = useWorldSpace ? glm::mat4(1.0f) : transform().localToWorldMatrix();
    item.color = startColor;
}

}  // namespace engine
