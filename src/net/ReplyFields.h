// Reading the members of server replies: numbers that may come as digit texts, flags that may come
// as "true"/"false" texts, and replies that are not JSON objects at all. Nothing here throws.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// The reply as a JSON object; nullopt (and a warning naming the message) when it is not one.
std::optional<nlohmann::json> ParseReply(std::string_view text, std::string_view func);

// The member of an object, or null when the value is not an object or lacks the member.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key);

// An integer in the int range: a JSON integer, a float with no fraction, or a text of digits with
// an optional sign.
std::optional<int> IntOf(const nlohmann::json* value);
// true/false, or the texts "true"/"false" in any case.
std::optional<bool> BoolOf(const nlohmann::json* value);
// A JSON string.
std::optional<std::string> TextOf(const nlohmann::json* value);

// ASCII lower case.
std::string Lower(std::string_view text);

// Logs that a reply lacked a member its handler reads (the member's name only, never its value).
void LogUnreadable(std::string_view func, std::string_view member);

}  // namespace net
