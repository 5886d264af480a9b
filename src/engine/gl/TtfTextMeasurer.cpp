// Text measuring through the font.
#include "engine/gl/TtfTextMeasurer.h"

namespace engine {

float TtfTextMeasurer::Advance(char32_t codePoint, const std::string&, float size) const {
    return m_Face->Advance(codePoint, size);
}

float TtfTextMeasurer::LineHeight(const std::string&, float size) const { return m_Face->LineHeight(size); }

}  // namespace engine
