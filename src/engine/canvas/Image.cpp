// Image fields.
#include "engine/canvas/Image.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

// Unknown or absent names for the type and the fill method fall back to simple and horizontal.
void Image::ReadLayout(LayoutFields& fields) {
    ReadGraphicFields(fields);
    if (const auto* s = fields.Raw("sprite")) sprite = Sprite::FromJson(*s);
    std::string t, m;
    fields.Get("imageType", t);
    type = t == "sliced" ? Type::Sliced : t == "filled" ? Type::Filled : Type::Simple;
    fields.Get("fillMethod", m);
    fillMethod = m == "vertical"    ? FillMethod::Vertical
                 : m == "radial360" ? FillMethod::Radial360
                                    : FillMethod::Horizontal;
    // The value passes through SetFillAmount, which holds it between 0 and 1: 1.5 becomes 1.
    float f = m_Fill;
    fields.Get("fillAmount", f);
    SetFillAmount(f);
    fields.Get("preserveAspect", preserveAspect);
}

void RawImage::ReadLayout(LayoutFields& fields) {
    ReadGraphicFields(fields);
    std::string tex;
    fields.Get("texture", tex);
    if (!tex.empty()) {
        // The name is set through a local pointer first, because the member points to a const
        // Texture.
        auto t = std::make_shared<Texture>();
        t->name = tex;
        texture = t;
    }
    fields.Get("uvRect", uvRect);
}

}  // namespace engine
