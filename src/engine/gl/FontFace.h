// One font file through SDL2_ttf at every size the program asks for: glyph advances and line
// heights for laying text out, and glyph pictures for the atlas. Sizes are whole pixels from 1 to
// kMaxPixelSize; a fractional size scales the metrics of the nearest whole one, so that layout
// and drawing use the same numbers. No GL here: text can be measured without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gl/FontLocator.h"

struct _TTF_Font;

namespace engine {

struct GlyphPicture {
    int width = 0, height = 0;
    // From the pen position on the line's top (y down) to the picture's upper-left corner.
    int offsetX = 0, offsetY = 0;
    std::vector<uint8_t> alpha;  // coverage, top row first
};

class FontFace {
public:
    static constexpr int kMaxPixelSize = 256;

    // Nothing, with the reason in `error`, when the file does not open.
    static std::unique_ptr<FontFace> Open(const FontFile& file, std::string& error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    static int PixelSize(float size);
    // Main thread. Units are the text's own (one unit per pixel at scale 1).
    float Advance(char32_t codePoint, float size) const;
    float LineHeight(float size) const;
    float Ascent(float size) const;
    // False for an empty glyph (a space): nothing to draw, the advance still counts.
    bool Render(char32_t codePoint, int pixelSize, GlyphPicture& out) const;
    const FontFile& File() const { return m_File; }

private:
    explicit FontFace(FontFile file) : m_File(std::move(file)) {}
    _TTF_Font* At(int pixelSize) const;

    FontFile m_File;
    mutable std::unordered_map<int, _TTF_Font*> m_Sizes;
    mutable std::unordered_map<uint64_t, float> m_Advances;
};

}  // namespace engine
