// Renderer registration and common fields.
#include "engine/render/Renderer.h"

#include "engine/Runtime.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Adds a renderer to the scene's list when it is attached and takes it out on destruction, and
// supplies the matrix and layout fields that derived renderers build on.
Renderer::~Renderer() {
    if (IsAttached()) SceneRegistry::Remove(runtime().Scene().Renderers(), this);
}

void Renderer::OnAttached() { SceneRegistry::Add(runtime().Scene().Renderers(), this); }

void Renderer::Describe(DrawItem& item) const { item.world = transform().localToWorldMatrix(); }

void Renderer::ReadRendererFields(LayoutFields& fields) {
    fields.Get("sortingLayer", sortingLayer);
    fields.Get("sortingOrder", sortingOrder);
    std::string b;
    fields.Get("blend", b);
    // Any other word leaves the current blend as it was.
    if (b == "additive") blend = BlendMode::Additive;
    if (b == "opaque") blend = BlendMode::Opaque;
}

}  // namespace engine
