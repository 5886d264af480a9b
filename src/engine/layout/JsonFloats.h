// Reading a fixed count of numbers (a vector, a rectangle, a colour) out of layout JSON: the one
// check every reader of structured layout values makes.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace engine::layout {

// True, with `out` filled, when `value` is an array of exactly `count` numbers; else `out` is
// left as it is.
bool ReadFloats(const nlohmann::json& value, float* out, size_t count);
// The same for the field `key` of an object; false when there is no such field.
bool ReadFloats(const nlohmann::json& object, std::string_view key, float* out, size_t count);

}  // namespace engine::layout
