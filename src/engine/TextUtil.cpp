// ASCII text helpers.
#include "engine/TextUtil.h"

namespace engine {

// Trims and lowercases by plain ASCII comparisons, so the locale plays no part; the trimmed result
// is a view into the caller's buffer.
std::string_view TrimAscii(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For " ab " first is 1 and the last match is 2, giving length 2.
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace engine
