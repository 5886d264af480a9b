// "{n}" placeholders.
#include "engine/text/TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace engine {

// Turns a pattern and a list of arguments into text in one pass from left to right. Format copies
// plain characters, halves doubled braces and, at a placeholder that parses, appends what Render
// makes of that argument. Render goes by the type held in the variant: a string comes back
// untouched whatever the style, whole numbers and floats have a short form when no decimals are
// asked for, and the rest goes through snprintf. Argument text is appended and not scanned again,
// so braces inside it stay literal.
std::string FormatArg::Render(std::string_view style) const {
    int decimals = -1;
    if (!style.empty() && (style[0] == 'F' || style[0] == 'f' || style[0] == 'N' || style[0] == 'n')) {
        decimals = 2;
        if (style.size() > 1) {
            int d = 0;
            auto [p, ec] = std::from_chars(style.data() + 1, style.data() + style.size(), d);
            // The digits must fill the rest of the style and lie in 0 to 15, or the count stays at
            // 2: "F3" gives 3 decimals, while "F", "F3x" and "F20" give 2.
            if (ec == std::errc() && p == style.data() + style.size() && d >= 0 && d <= 15) decimals = d;
        }
    }
    if (const auto* s = std::get_if<std::string>(&m_Value)) return *s;
    double v = 0;
    if (const auto* i = std::get_if<int64_t>(&m_Value)) {
        if (decimals < 0) return std::to_string(*i);
        v = static_cast<double>(*i);
    } else if (const auto* f = std::get_if<float>(&m_Value)) {
        if (decimals < 0 && std::isfinite(*f)) {
            // The shortest text that reads back as the same float.
            char fbuf[32];
            auto [end, ec] = std::to_chars(fbuf, fbuf + sizeof fbuf, *f);
            if (ec == std::errc()) return std::string(fbuf, end);
        }
        v = static_cast<double>(*f);
    } else {
        v = std::get<double>(m_Value);
    }
    char buf[64];
    if (decimals >= 0) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    } else if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
    } else {
        std::snprintf(buf, sizeof buf, "%.15g", v);
    }
    return buf;
}

std::string Format(std::string_view pattern, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += '}';
            i += 2;
            continue;
        }
        if (c == '{') {
            const size_t close = pattern.find('}', i);
            if (close != std::string_view::npos) {
                std::string_view inner = pattern.substr(i + 1, close - i - 1);
                std::string_view style;
                if (auto colon = inner.find(':'); colon != std::string_view::npos) {
                    style = inner.substr(colon + 1);
                    inner = inner.substr(0, colon);
                }
                size_t index = 0;
                auto [p, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), index);
                if (!inner.empty() && ec == std::errc() && p == inner.data() + inner.size() &&
                    index < args.size()) {
                    out += args[index].Render(style);
                    i = close + 1;
                    continue;
                }
            }
        }
        // A brace that opened no usable placeholder is copied alone and the scan goes on right
        // after it, so one further in is still found: "{a{0}" with the argument 7 gives "{a7".
        out += c;
        ++i;
    }
    return out;
}

}  // namespace engine
