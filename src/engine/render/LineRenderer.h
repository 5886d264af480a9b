// A line through points with widths and colours from start to end, drawn as a strip that faces
// the camera. The material's texture offset scrolls the texture along the line.
#pragma once

#include <glm/vec3.hpp>
#include <vector>

#include "engine/render/IColorTarget.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace engine {

class LineRenderer : public Renderer, public IColorTarget {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<LineRenderer>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    // Keeps the storage of the points: setting the count every frame allocates only to grow.
    void SetPositionCount(size_t n) { m_Points.resize(n); }
    size_t positionCount() const { return m_Points.size(); }
    void SetPosition(size_t i, const glm::vec3& p) {
        if (i < m_Points.size()) m_Points[i] = p;
    }
    const glm::vec3& GetPosition(size_t i) const { return m_Points[i]; }
    const std::vector<glm::vec3>& Points() const { return m_Points; }

    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 1};
    // Points in world space, or in the object's frame.
    bool useWorldSpace = false;
    Material material;

    // Interpolated along the points' count, t from 0 to 1.
    float WidthAt(float t) const { return startWidth + (endWidth - startWidth) * t; }
    Color ColorAt(float t) const;

    Color GetColor() const override { return startColor; }
    void SetColor(const Color& c) override { startColor = endColor = c; }
    DrawKind Kind() const override { return DrawKind::Line; }
    bool HasContent() const override { return m_Points.size() >= 2; }
    void Describe(DrawItem& item) const override;

private:
    std::vector<glm::vec3> m_Points;
};

}  // namespace engine
