// The measurer of unit tests and headless runs, whose numbers a reader can work out by hand.
#pragma once

#include <string>

#include "engine/text/ITextMeasurer.h"

namespace engine {

// Every narrow character advances size × 0.5, every wide one (CJK, full-width forms) size; a
// line is size high.
class FixedWidthTextMeasurer : public ITextMeasurer {
public:
    float Advance(char32_t codePoint, const std::string& font, float size) const override;
    float LineHeight(const std::string& font, float size) const override;
    static bool IsWide(char32_t c);
};

}  // namespace engine
