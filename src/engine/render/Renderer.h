// Base of the scene's renderers: what draws, in which sorting layer and order, with which blend.
// A renderer registers with the scene when attached; the draw list builder walks that list.
#pragma once

#include "engine/GameObject.h"
#include "engine/render/DrawList.h"

namespace engine {

class Renderer : public Component {
public:
    ~Renderer() override;

    int sortingLayer = 0;
    int sortingOrder = 0;
    BlendMode blend = BlendMode::Alpha;

    virtual DrawKind Kind() const = 0;
    // False when there is nothing to draw this frame (no sprite, no points).
    virtual bool HasContent() const { return true; }
    // Fills what the item carries besides the common fields (colour, matrix).
    virtual void Describe(DrawItem& item) const;
    // Local point that stands for the renderer in back-to-front sorting.
    virtual glm::vec3 LocalCenter() const { return {0, 0, 0}; }
    // Per-frame work before the list is made (rebuilding a bent mesh).
    virtual void PrepareDraw() {}

    // Common fields read by layouts: sortingLayer, sortingOrder, blend ("alpha", "additive").
    void ReadRendererFields(LayoutFields& fields);

protected:
    Renderer() = default;
    Renderer(const Renderer&) = default;
    void OnAttached() override;
};

}  // namespace engine
