// A canvas picture: a sprite drawn simple, sliced (nine-slice) or filled (progress bars and
// rings: the fill amount from 0 to 1 along the fill method).
#pragma once

#include <memory>

#include "engine/canvas/Graphic.h"
#include "engine/render/Sprite.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    DrawKind Kind() const override { return DrawKind::CanvasImage; }

    std::shared_ptr<const Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    void SetFillAmount(float f) { m_Fill = f < 0 ? 0 : f > 1 ? 1 : f; }
    float fillAmount() const { return m_Fill; }
    bool preserveAspect = false;

private:
    float m_Fill = 1;
};

// A texture drawn as it is, with a rectangle of its texture coordinates (the video layer).
class RawImage : public Graphic {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<RawImage>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    DrawKind Kind() const override { return DrawKind::CanvasRawImage; }

    std::shared_ptr<const Texture> texture;
    glm::vec4 uvRect{0, 0, 1, 1};
};

}  // namespace engine
