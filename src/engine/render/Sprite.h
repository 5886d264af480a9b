// A sprite picture: a rectangle of a texture in pixels, its pivot (0..1 of the rectangle), how
// many pixels make one scene unit, and nine-slice borders in pixels (left, bottom, right, top).
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/render/Texture.h"

namespace engine {

struct Sprite {
    std::string name;
    std::shared_ptr<const Texture> texture;
    glm::vec4 rect{0, 0, 0, 0};  // x, y, width, height in pixels
    glm::vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
    glm::vec4 border{0, 0, 0, 0};

    glm::vec2 SizeInUnits() const {
        return pixelsPerUnit > 0 ? glm::vec2(rect.z, rect.w) / pixelsPerUnit : glm::vec2(0);
    }
    bool HasBorder() const { return border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0; }

    // {"texture": "UI/Common/frame", "size": [w, h], "rect": [x, y, w, h], "pivot": [x, y],
    // "pixelsPerUnit": 100, "border": [l, b, r, t]}; the rectangle defaults to the whole texture.
    static std::shared_ptr<const Sprite> FromJson(const nlohmann::json& j);
};

}  // namespace engine
