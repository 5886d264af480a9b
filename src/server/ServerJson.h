// Reading the members of client requests: numbers that may come as digit texts, texts clipped to a
// length without cutting a UTF-8 character, and a nesting check made before a request is parsed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

class FrameCodec;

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

// Valid UTF-8 text made safe for one log line: quotes and backslashes escaped with a backslash,
// control characters (C0, DEL, C1) and the Unicode line and paragraph separators as \xHH or
// \uXXXX, so nothing in it can end the line or forge another.
std::string OneLineText(std::string_view utf8);

// A mobile number for the log: every character but the last two replaced by '*'.
std::string MaskedMobile(std::string_view mobile);

// The JSON object of one client frame's payload, inflated to at most maxText bytes (inflating
// stops there) and nested at most maxDepth deep, with a "func" text; nullopt with the reason. The
// codec tells afterwards what the inflating cost.
std::optional<nlohmann::json> DecodeRequest(FrameCodec& codec, std::string_view key, std::string_view payload,
                                            size_t maxText, int maxDepth, const char*& reason);

}  // namespace server
