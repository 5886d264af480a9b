// Materials read from layouts.
#include "engine/render/Material.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

// Copies a layout entry's texture name, tint, offset and scale into a material, keeping the
// present texture when the name is empty.
void ReadMaterial(LayoutFields& fields, Material& m) {
    std::string tex;
    fields.Get("texture", tex);
    if (!tex.empty()) {
        auto t = std::make_shared<Texture>();
        t->name = tex;
        m.texture = t;
    }
    fields.Get("color", m.color);
    fields.Get("textureOffset", m.textureOffset);
    fields.Get("textureScale", m.textureScale);
}

}  // namespace engine
