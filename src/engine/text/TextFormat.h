// The small formatter for language texts with "{0}" placeholders. Outside text is always an
// argument here, never the pattern of a printf-like call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class FormatArg {
public:
    FormatArg(std::string_view s) : m_Value(std::string(s)) {}
    FormatArg(const std::string& s) : m_Value(s) {}
    FormatArg(const char* s) : m_Value(std::string(s ? s : "")) {}
    FormatArg(int v) : m_Value(static_cast<int64_t>(v)) {}
    FormatArg(long v) : m_Value(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : m_Value(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : m_Value(static_cast<int64_t>(v)) {}
    // Sizes and counts; values past the int64 range are not expected here.
    FormatArg(unsigned long v) : m_Value(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long long v) : m_Value(static_cast<int64_t>(v)) {}
    FormatArg(double v) : m_Value(v) {}
    // Kept as a float so that 0.1f shows as "0.1", not as the digits of its double.
    FormatArg(float v) : m_Value(v) {}

    // `style` is what follows the colon: "" or "F<digits>" / "N<digits>" (fixed decimals).
    std::string Render(std::string_view style) const;

private:
    std::variant<std::string, int64_t, double, float> m_Value;
};

// Replaces "{n}" and "{n:Fk}" with argument n; "{{" and "}}" stand for braces. A placeholder
// whose index has no argument, or that does not parse, is kept as it stands.
std::string Format(std::string_view pattern, const std::vector<FormatArg>& args);

template <typename... Args>
std::string FormatText(std::string_view pattern, const Args&... args) {
    return Format(pattern, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace engine
