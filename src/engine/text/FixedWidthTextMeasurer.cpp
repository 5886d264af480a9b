// The fixed-width measurer.
#include "engine/text/ITextMeasurer.h"

namespace engine {

// Computes text metrics from the font size alone, sorting code points into wide and narrow by
// fixed ranges and ignoring the font name.
bool FixedWidthTextMeasurer::IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

float FixedWidthTextMeasurer::Advance(char32_t codePoint, const std::string& /*font*/, float size) const {
    // A line feed takes no room on its line.
    if (codePoint == U'\n') return 0;
    // At size 20, the letter A advances 10 and U+4E00 advances 20.
    return IsWide(codePoint) ? size : size * 0.5f;
}

float FixedWidthTextMeasurer::LineHeight(const std::string& /*font*/, float size) const { return size; }

}  // namespace engine
