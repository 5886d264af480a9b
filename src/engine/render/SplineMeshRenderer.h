// A strip mesh bent along a spline of the same object: `segments` quads from the spline's start
// to its end, `width` × scale.z across (sideways of the spline's frame) and the texture tiled
// every `tileLength` units along it. The mesh is rebuilt when the spline changes.
#pragma once

#include <glm/vec3.hpp>
#include <memory>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

class Spline;

class SplineMeshRenderer : public Renderer {
public:
    std::unique_ptr<Component> Clone() const override;
    void ReadLayout(LayoutFields& fields) override;
    void Awake() override;

    int segments = 64;
    float width = 1;
    float tileLength = 1;
    glm::vec3 scale{1, 1, 1};
    Material material;

    const Mesh& GetMesh() const { return m_Mesh; }
    // Builds now when the spline or the settings changed since the last build.
    void Rebuild();
    DrawKind Kind() const override { return DrawKind::SplineMesh; }
    bool HasContent() const override { return !m_Mesh.indices.empty(); }
    void PrepareDraw() override { Rebuild(); }

private:
    Spline* m_Spline = nullptr;
    Mesh m_Mesh;
    uint64_t m_BuiltVersion = 0;
    glm::vec4 m_BuiltSettings{0};
};

}  // namespace engine
