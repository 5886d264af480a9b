// A mesh in the scene with its material.
#pragma once

#include <memory>

#include "engine/render/IColorTarget.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

// Pairs a mesh with a material and exposes the material's colour as the tint, so a fade reaches
// the draw item through Describe.
class MeshRenderer : public Renderer, public IColorTarget {
public:
    // The copy shares the mesh through its pointer, so an edit to the mesh shows in both; the
    // material's colour and offset are separate.
    std::unique_ptr<Component> Clone() const override { return std::make_unique<MeshRenderer>(*this); }
    void ReadLayout(LayoutFields& fields) override;

    std::shared_ptr<Mesh> mesh;
    Material material;

    Color GetColor() const override { return material.color; }
    void SetColor(const Color& c) override { material.color = c; }
    DrawKind Kind() const override { return DrawKind::Mesh; }
    bool HasContent() const override { return mesh && !mesh->indices.empty(); }
    void Describe(DrawItem& item) const override;
};

}  // namespace engine
