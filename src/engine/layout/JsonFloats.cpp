// Numbers out of layout JSON.
#include "engine/layout/JsonFloats.h"

#include <nlohmann/json.hpp>

namespace engine::layout {

// Copies a JSON array of known length into floats, testing all elements before writing the first,
// so a bad last element cannot leave `out` half filled. Color reading relies on this when it tries
// two lengths.
bool ReadFloats(const nlohmann::json& value, float* out, size_t count) {
    if (!value.is_array() || value.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!value[i].is_number()) return false;
    }
    for (size_t i = 0; i < count; ++i) out[i] = value[i].get<float>();
    return true;
}

bool ReadFloats(const nlohmann::json& object, std::string_view key, float* out, size_t count) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && ReadFloats(*it, out, count);
}

}  // namespace engine::layout
