// Request member readers of the local game server.
#include "server/ServerJson.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "net/FrameCodec.h"

namespace server {
namespace {

// The whole text must be the number: "12" gives 12, while "+12", " 12", "12a" and a value beyond
// 64 bits give nothing.
std::optional<int64_t> ParseInt(std::string_view s) {
    int64_t v = 0;
    const auto* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc() || p != end) return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(std::string_view s) {
    double v = 0;
    const auto* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v);
    // from_chars also reads "inf" and "nan", so the result is checked for being finite as well.
    if (s.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<int64_t> JsonInt(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_unsigned()) {
        const auto u = it->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Up to 9.0e15, just below 2^53, a double holds every whole number exactly and the cast
        // cannot overflow: 5.0 gives 5, 5.5 gives nothing.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    // Texts are stricter than numbers here: the text "5.0" is refused although the number 5.0 is
    // taken.
    if (it->is_string()) return ParseInt(it->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> JsonNumber(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number()) {
        // Integers come through here too; beyond 2^53 they are rounded to a nearby double.
        const double d = it->get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    if (it->is_string()) return ParseDouble(it->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::string> JsonText(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find(key);
    // A missing member and one of another type look the same to the caller; a number is not turned
    // into text.
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string ClipUtf8(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // The text is longer than maxBytes, so text[n] is the first byte dropped. With "a" and a
    // two-byte character cut at 2, text[2] is a continuation byte, n steps back to 1 and "a"
    // remains.
    size_t n = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

// Counts brackets without matching their kinds; malformed text may pass here and is left to the
// parser. With maxDepth 1, "[[1]]" fails at its second bracket.
bool NestingWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Fills the caller's own tm, whereas localtime shares one buffer between threads.
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string OneLineText(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The backslash is escaped too, so a typed \x0A comes out as \\x0A and differs from a real
        // newline, written as \x0A.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // C1 controls (U+0080 to U+009F), NEL among them.
            const auto c1 = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += hex[c1 >> 4];
            out += hex[c1 & 0x0F];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Passes over the two remaining bytes of the character; the loop's own step passes the
            // first.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string MaskedMobile(std::string_view mobile) {
    std::string out(mobile);
    // Written as i + 2 < size because size - 2 would wrap around for texts shorter than two:
    // "12345" becomes "***45".
    for (size_t i = 0; i + 2 < out.size(); ++i) out[i] = '*';
    // The loop leaves one or two characters untouched, which would show the whole text; "42"
    // becomes "**".
    if (out.size() <= 2) out.assign(out.size(), '*');
    return out;
}

std::optional<nlohmann::json> DecodeRequest(FrameCodec& codec, std::string_view key, std::string_view payload,
                                            size_t maxText, int maxDepth, const char*& reason) {
    const auto text = codec.DecodePayload(EFrameDirection::Outbound, key, payload, maxText);
    // The depth is checked before parsing, so no value is built from text nested too deeply. Both
    // failures give the same reason.
    if (!text || !NestingWithin(*text, maxDepth)) {
        reason = "it sent a frame that does not decode";
        return std::nullopt;
    }
    // With exceptions turned off, a syntax error gives a discarded value, caught by the next
    // check.
    auto request = nlohmann::json::parse(*text, nullptr, false);
    // The order matters: operator[] throws on a value that is neither object nor null, and would
    // insert a missing "func".
    if (request.is_discarded() || !request.is_object() || !request.contains("func") ||
        !request["func"].is_string()) {
        reason = "it sent a message without a \"func\" name";
        return std::nullopt;
    }
    return request;
}

}  // namespace server
