// Glyph metrics for laying out text: the renderer's font answers for real; a fixed-width
// measurer answers in unit tests and headless runs.
#pragma once

#include <string>

namespace engine {

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Horizontal advance of one code point at a font size, in the text's units.
    virtual float Advance(char32_t codePoint, const std::string& font, float size) const = 0;
    // Distance between two baselines at line spacing 1.
    virtual float LineHeight(const std::string& font, float size) const = 0;
};

// Every narrow character advances size × 0.5, every wide one (CJK, full-width forms) size; a
// line is size high.
class FixedWidthTextMeasurer : public ITextMeasurer {
public:
    float Advance(char32_t codePoint, const std::string& font, float size) const override;
    float LineHeight(const std::string& font, float size) const override;
    static bool IsWide(char32_t c);
};

}  // namespace engine
