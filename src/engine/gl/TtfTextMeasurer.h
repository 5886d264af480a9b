// The canvas's text measuring with the real font, so that layout and drawing use the same
// advances. Every font name maps to the program's one font (it has Chinese and Latin glyphs).
#pragma once

#include <memory>

#include "engine/gl/FontFace.h"
#include "engine/text/ITextMeasurer.h"

namespace engine {

class TtfTextMeasurer : public ITextMeasurer {
public:
    explicit TtfTextMeasurer(std::shared_ptr<const FontFace> face) : m_Face(std::move(face)) {}
    float Advance(char32_t codePoint, const std::string& font, float size) const override;
    float LineHeight(const std::string& font, float size) const override;

private:
    std::shared_ptr<const FontFace> m_Face;
};

}  // namespace engine
