// What a mesh or a line is drawn with: a texture with an offset and tiling that can scroll, a
// tint and a blend mode.
#pragma once

#include <glm/vec2.hpp>
#include <memory>

#include "engine/Color.h"
#include "engine/render/DrawList.h"
#include "engine/render/Texture.h"

namespace engine {

class LayoutFields;

struct Material {
    std::shared_ptr<const Texture> texture;
    Color color{1, 1, 1, 1};
    glm::vec2 textureOffset{0, 0};
    glm::vec2 textureScale{1, 1};
    BlendMode blend = BlendMode::Alpha;
};

// "texture", "color", "textureOffset", "textureScale" of a layout entry.
void ReadMaterial(LayoutFields& fields, Material& m);

}  // namespace engine
