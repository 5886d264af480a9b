// Sprite descriptions read from layouts.
#include "engine/render/Sprite.h"

#include <nlohmann/json.hpp>

#include "engine/layout/JsonFloats.h"

namespace engine {

std::shared_ptr<const Sprite> Sprite::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) return nullptr;
    auto s = std::make_shared<Sprite>();
    auto tex = std::make_shared<Texture>();
    tex->name = j.value("texture", std::string());
    float size[2] = {0, 0};
    if (layout::ReadFloats(j, "size", size, 2)) {
        tex->width = static_cast<int>(size[0]);
        tex->height = static_cast<int>(size[1]);
    }
    s->name = j.value("name", tex->name);
    s->texture = tex;
    s->rect = {0, 0, size[0], size[1]};
    float r[4], p[2], b[4];
    if (layout::ReadFloats(j, "rect", r, 4)) s->rect = {r[0], r[1], r[2], r[3]};
    if (layout::ReadFloats(j, "pivot", p, 2)) s->pivot = {p[0], p[1]};
    if (layout::ReadFloats(j, "border", b, 4)) s->border = {b[0], b[1], b[2], b[3]};
    const float ppu = j.value("pixelsPerUnit", 100.0f);
    s->pixelsPerUnit = ppu > 0 ? ppu : 100.0f;
    return s;
}

}  // namespace engine
