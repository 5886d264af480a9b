// Raw image fields.
#include "engine/canvas/RawImage.h"

#include "engine/layout/LayoutFields.h"

namespace engine {

// Reads the shared graphic fields first, then turns a non-empty texture name into a new Texture;
// without a name the current texture stays.
void RawImage::ReadLayout(LayoutFields& fields) {
    ReadGraphicFields(fields);
    std::string tex;
    fields.Get("texture", tex);
    if (!tex.empty()) {
        auto t = std::make_shared<Texture>();
        t->name = tex;
        texture = t;
    }
    fields.Get("uvRect", uvRect);
}

}  // namespace engine
