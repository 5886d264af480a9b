// Base of what a canvas draws (images, texts): a tint, and whether pointer hits stop at it.
// A graphic that is a ray-cast target blocks every graphic beneath it, handler or not.
#pragma once

#include "engine/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/render/IColorTarget.h"

namespace engine {

class RectTransform;

class Graphic : public Component, public IColorTarget {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    Color GetColor() const override { return color; }
    void SetColor(const Color& c) override { color = c; }
    virtual DrawKind Kind() const = 0;
    RectTransform* rectTransform() const;
    // Reads "color" and "raycastTarget".
    void ReadGraphicFields(LayoutFields& fields);

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
};

}  // namespace engine
