// Bending the strip along the spline.
#include "engine/render/SplineMeshRenderer.h"

#include "engine/layout/LayoutFields.h"
#include "engine/spline/Spline.h"

namespace engine {

// Turns a spline into a textured strip mesh. Layout values set the strip's shape, and Rebuild,
// called from PrepareDraw, samples the spline at equal distances and writes a pair of vertices per
// sample. The spline's version and the settings of the last build are kept, so an unchanged strip
// is not built again.
std::unique_ptr<Component> SplineMeshRenderer::Clone() const {
    auto c = std::make_unique<SplineMeshRenderer>();
    c->sortingLayer = sortingLayer;
    c->sortingOrder = sortingOrder;
    c->blend = blend;
    c->segments = segments;
    c->width = width;
    c->tileLength = tileLength;
    c->scale = scale;
    c->material = material;
    c->SetEnabled(enabled());
    return c;
}

void SplineMeshRenderer::ReadLayout(LayoutFields& fields) {
    ReadRendererFields(fields);
    ReadMaterial(fields, material);
    // Must follow both reads above, so the material ends up with the renderer's blend whatever
    // ReadMaterial put there.
    material.blend = blend;
    fields.Get("segments", segments);
    fields.Get("width", width);
    fields.Get("tileLength", tileLength);
    fields.Get("scale", scale);
    if (segments < 1) segments = 1;
    if (segments > 4096) segments = 4096;
}

void SplineMeshRenderer::Awake() { m_Spline = gameObject().GetComponent<Spline>(); }

void SplineMeshRenderer::Rebuild() {
    if (!m_Spline) m_Spline = gameObject().GetComponent<Spline>();
    if (!m_Spline) return;
    const glm::vec4 settings{static_cast<float>(segments), width * scale.z, tileLength, 0};
    if (m_BuiltVersion == m_Spline->Version() && settings == m_BuiltSettings) return;
    m_BuiltVersion = m_Spline->Version();
    m_BuiltSettings = settings;
    m_Mesh.Clear();
    const float length = m_Spline->Length();
    const float half = width * scale.z * 0.5f;
    const float tile = tileLength > 0 ? tileLength : 1;
    for (int i = 0; i <= segments; ++i) {
        const float d = length * static_cast<float>(i) / static_cast<float>(segments);
        const CurveSample s = m_Spline->GetSampleAtDistance(d);
        const glm::vec3 side = s.Sideways();
        m_Mesh.vertices.push_back(s.location - side * half);
        m_Mesh.vertices.push_back(s.location + side * half);
        // With length 10, 4 segments and tileLength 2, row 1 lies at d = 2.5 and gets v = 1.25.
        m_Mesh.uv.push_back({0, d / tile});
        m_Mesh.uv.push_back({1, d / tile});
        if (i == 0) continue;
        // Row 1 gives b = 2 and the triangles 0, 1, 2 and 1, 3, 2, which share the edge between
        // vertices 1 and 2.
        const auto b = static_cast<uint32_t>(2 * i);
        m_Mesh.indices.insert(m_Mesh.indices.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
    }
}

}  // namespace engine
