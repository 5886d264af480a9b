// SDL2_ttf fonts by size.
#include "engine/gl/FontFace.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"

namespace engine {
namespace {

// Sizes kept open at once; a program uses a handful.
constexpr size_t kMaxOpenSizes = 24;

}  // namespace

// Starts SDL_ttf and opens one size at once, so a bad file is reported here and not at the first
// glyph. TTF_Init is counted: each successful call needs one TTF_Quit, which the destructor makes.
// If TTF_Init fails, no face exists and nothing is given back.
std::unique_ptr<FontFace> FontFace::Open(const FontFile& file, std::string& error) {
    if (TTF_Init() != 0) {
        error = std::string("SDL_ttf: ") + TTF_GetError();
        return nullptr;
    }
    std::unique_ptr<FontFace> face(new FontFace(file));
    if (!face->At(32)) {
        error = "cannot open font " + file.path + ": " + TTF_GetError();
        return nullptr;  // the destructor gives TTF back
    }
    return face;
}

// Fonts must be closed before TTF_Quit, which may shut the library down.
FontFace::~FontFace() {
    for (auto& [size, font] : m_Sizes) TTF_CloseFont(font);
    TTF_Quit();
}

int FontFace::PixelSize(float size) {
    // Written as a negation so that NaN also gives 1.
    if (!(size > 0)) return 1;
    return std::clamp(static_cast<int>(std::lround(size)), 1, kMaxPixelSize);
}

// Opens a size on first use and keeps it. A full cache is closed as a whole, so a returned font
// must not be held across a call for another size. A failed open is not stored and is tried again
// next time.
_TTF_Font* FontFace::At(int pixelSize) const {
    if (auto it = m_Sizes.find(pixelSize); it != m_Sizes.end()) return it->second;
    if (m_Sizes.size() >= kMaxOpenSizes) {
        for (auto& [size, font] : m_Sizes) TTF_CloseFont(font);
        m_Sizes.clear();
    }
    TTF_Font* f = TTF_OpenFontIndex(m_File.path.c_str(), pixelSize, m_File.index);
    if (!f) return nullptr;
    // Light hinting keeps advances close to the outlines, so sizes scale evenly; no kerning, so
    // a glyph advances the same wherever it stands.
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    TTF_SetFontKerning(f, 0);
    m_Sizes[pixelSize] = f;
    return f;
}

// Measures at the nearest whole pixel size and scales the result: size 13.4 uses 13, so an advance
// of 7 becomes about 7.22. The cache holds the unscaled advance, shared by all sizes that round
// alike.
float FontFace::Advance(char32_t codePoint, float size) const {
    const int px = PixelSize(size);
    const float scale = size > 0 ? size / static_cast<float>(px) : 0.0f;
    // Pixel size in the upper 32 bits and code point in the lower, so two pairs cannot collide.
    const uint64_t key = (static_cast<uint64_t>(px) << 32) | codePoint;
    if (auto it = m_Advances.find(key); it != m_Advances.end()) return it->second * scale;
    float adv = 0;
    if (TTF_Font* f = At(px)) {
        int minx, maxx, miny, maxy, advance = 0;
        if (TTF_GlyphMetrics32(f, codePoint, &minx, &maxx, &miny, &maxy, &advance) == 0)
            adv = static_cast<float>(advance);
    }
    if (m_Advances.size() > 65536) m_Advances.clear();
    // Failures are stored too, as 0, so a glyph that cannot be measured is not looked up each
    // time.
    m_Advances[key] = adv;
    return adv * scale;
}

// Scaled like Advance; if the font cannot be opened, the size itself stands in for the height.
float FontFace::LineHeight(float size) const {
    const int px = PixelSize(size);
    TTF_Font* f = At(px);
    return f ? static_cast<float>(TTF_FontLineSkip(f)) * (size / static_cast<float>(px)) : size;
}

float FontFace::Ascent(float size) const {
    const int px = PixelSize(size);
    TTF_Font* f = At(px);
    return f ? static_cast<float>(TTF_FontAscent(f)) * (size / static_cast<float>(px)) : size;
}

// Draws the glyph in white and keeps only the alpha of its inked box. Since out is cleared first,
// each false return leaves it empty; blank glyphs such as a space also return false.
bool FontFace::Render(char32_t codePoint, int pixelSize, GlyphPicture& out) const {
    out = {};
    TTF_Font* f = At(std::clamp(pixelSize, 1, kMaxPixelSize));
    if (!f) return false;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(f, codePoint, &minx, &maxx, &miny, &maxy, &advance) != 0) return false;
    if (maxx <= minx || maxy <= miny) return false;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(f, codePoint, SDL_Color{255, 255, 255, 255});
    if (!s) return false;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) return false;
    // The surface is a line high with the pen at its left; keep only the inked box.
    const auto* px = static_cast<const uint8_t*>(argb->pixels);
    auto alphaAt = [&](int x, int y) {
        // Rows are pitch bytes apart, which may exceed the width times 4. In ARGB8888 on a
        // little-endian machine, alpha is the fourth byte of a pixel.
        return px[static_cast<size_t>(y) * argb->pitch + static_cast<size_t>(x) * 4 + 3];
    };
    // Starts as an inverted box, so the first inked pixel sets all four sides and x1 stays -1 if
    // there is none.
    int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
    for (int y = 0; y < argb->h; ++y) {
        for (int x = 0; x < argb->w; ++x) {
            if (alphaAt(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        SDL_FreeSurface(argb);
        return false;
    }
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    // A glyph reaching left of the pen has a negative minx, and its surface starts that far left:
    // x0 = 0 and minx = -2 give -2.
    out.offsetX = x0 + std::min(0, minx);
    out.offsetY = y0;
    out.alpha.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x)
            out.alpha[static_cast<size_t>(y) * out.width + x] = alphaAt(x0 + x, y0 + y);
    }
    SDL_FreeSurface(argb);
    return true;
}

}  // namespace engine
