// Reading reply members.
#include "net/ReplyFields.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "engine/Log.h"
#include "engine/text/TextUtil.h"

namespace net {

std::optional<nlohmann::json> ParseReply(std::string_view text, std::string_view func) {
    // The false argument turns exceptions off: malformed text yields a discarded value, which is
    // not an object either, so the one check below covers broken text as well as valid arrays,
    // numbers and null.
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_object()) {
        engine::Log::Warning(std::string(func) + " reply is not a JSON object; ignored");
        return std::nullopt;
    }
    return json;
}

const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // The pointer leads into the caller's object, so it may be used only while that object lives
    // and the member stays in place. The readers below accept null, so a lookup can be passed
    // straight to them.
    return it == object.end() ? nullptr : &*it;
}

std::optional<int> IntOf(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        // Unsigned values are read in their own type first. Read as int64_t, 18446744073709551615
        // would turn into -1 and pass the range check.
        if (value->is_number_unsigned()) {
            const auto v = value->get<uint64_t>();
            if (v > static_cast<uint64_t>(INT_MAX)) return std::nullopt;
            return static_cast<int>(v);
        }
        const auto v = value->get<int64_t>();
        if (v < INT_MIN || v > INT_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    if (value->is_number_float()) {
        const double v = value->get<double>();
        // The range is tested before the cast because converting an out-of-range double to int is
        // undefined. 3.0 gives 3, while 3.5, NaN and 1e10 give nullopt.
        if (!std::isfinite(v) || v != std::floor(v) || v < INT_MIN || v > INT_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    if (!value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a leading minus but no plus, so a plus is stepped over here: "+5" gives 5.
    if (begin != end && *begin == '+') ++begin;
    int v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    // The whole text must be used up: "12a" stops before its end, " 12" fails on the blank, and
    // "2147483648" reports an overflow. All give nullopt.
    if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

std::optional<bool> BoolOf(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // Numbers are not taken as flags: 0 and 1 give nullopt, not false and true.
    if (!value->is_string()) return std::nullopt;
    const std::string lower = Lower(value->get_ref<const std::string&>());
    if (lower == "true") return true;
    if (lower == "false") return false;
    return std::nullopt;
}

std::optional<std::string> TextOf(const nlohmann::json* value) {
    // Nothing is converted, so the number 5 gives nullopt, while an empty string counts as
    // present.
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string Lower(std::string_view text) { return engine::AsciiLower(text); }

void LogUnreadable(std::string_view func, std::string_view member) {
    engine::Log::Warning(std::string(func) + " reply without a usable \"" + std::string(member) +
                         "\"; the rest of it is ignored");
}

}  // namespace net
