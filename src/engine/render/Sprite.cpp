// Sprite descriptions read from layouts.
#include "engine/render/Sprite.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

// Builds a sprite and its texture description from a JSON object. Numbers copies a fixed-length
// numeric array only after checking all of it, so FromJson can set defaults first and let valid
// fields replace them. Input that is not an object gives null.
template <size_t N>
bool Numbers(const nlohmann::json& j, const char* key, float (&out)[N]) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() != N) return false;
    for (size_t i = 0; i < N; ++i) {
        if (!(*it)[i].is_number()) return false;
    }
    for (size_t i = 0; i < N; ++i) out[i] = (*it)[i].get<float>();
    return true;
}

}  // namespace

std::shared_ptr<const Sprite> Sprite::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) return nullptr;
    auto s = std::make_shared<Sprite>();
    auto tex = std::make_shared<Texture>();
    tex->name = j.value("texture", std::string());
    float size[2] = {0, 0};
    if (Numbers(j, "size", size)) {
        tex->width = static_cast<int>(size[0]);
        tex->height = static_cast<int>(size[1]);
    }
    s->name = j.value("name", tex->name);
    s->texture = tex;
    s->rect = {0, 0, size[0], size[1]};
    float r[4], p[2], b[4];
    // Runs after the whole-texture default so that a valid rect wins; r, p and b start unset and
    // are read only when Numbers returns true.
    if (Numbers(j, "rect", r)) s->rect = {r[0], r[1], r[2], r[3]};
    if (Numbers(j, "pivot", p)) s->pivot = {p[0], p[1]};
    if (Numbers(j, "border", b)) s->border = {b[0], b[1], b[2], b[3]};
    const float ppu = j.value("pixelsPerUnit", 100.0f);
    s->pixelsPerUnit = ppu > 0 ? ppu : 100.0f;
    return s;
}

}  // namespace engine
