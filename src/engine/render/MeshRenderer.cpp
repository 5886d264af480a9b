// Mesh renderer fields.
#include "engine/render/MeshRenderer.h"

#include <nlohmann/json.hpp>

#include "engine/layout/LayoutFields.h"

namespace engine {

// Loads a mesh renderer's settings and puts its material's tint into the draw item.
void MeshRenderer::ReadLayout(LayoutFields& fields) {
    ReadRendererFields(fields);
    ReadMaterial(fields, material);
    // Blend is held twice, so the material's copy follows the renderer's.
    material.blend = blend;
}

void MeshRenderer::Describe(DrawItem& item) const {
    Renderer::Describe(item);
    item.color = material.color;
}

}  // namespace engine
