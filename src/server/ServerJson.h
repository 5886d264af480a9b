// Reading the members of client requests: numbers that may come as digit texts, texts clipped to a
// length without cutting a UTF-8 character, and a nesting check made before a request is parsed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// A whole number given as a JSON integer, a float without fraction, or a decimal text.
std::optional<int64_t> JsonInt(const nlohmann::json& obj, const char* key);
// A finite number given as a JSON number or a decimal text.
std::optional<double> JsonNumber(const nlohmann::json& obj, const char* key);
// A JSON string member.
std::optional<std::string> JsonText(const nlohmann::json& obj, const char* key);

// At most maxBytes bytes, cut before a partial UTF-8 character.
std::string ClipUtf8(std::string text, size_t maxBytes);

// True when no array or object in the text is nested deeper than maxDepth (strings are skipped).
bool NestingWithin(std::string_view jsonText, int maxDepth);

// Local time as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimeText();

}  // namespace server
