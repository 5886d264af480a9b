// chipfall-make-ui-art: draws the pictures of the screens (panels, buttons, frames, icons, the
// notice card, the start screen's background, logo and progress bar) into the build's data folder,
// under UI/. Everything is drawn here from shapes and the system's fonts; nothing is read from
// elsewhere. The screens' layouts under data/Prefab/UI name these pictures and their sizes.
//
//   chipfall-make-ui-art --out DIR
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One colour with channels from 0 to 1. The zero defaults matter: a new Picture is filled with
// them, so it starts fully transparent.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Splits 0xRRGGBB by shifts and scales to 0..1: 0x1E8FE0 gives 30/255, 143/255 and 224/255. Bits
// above the low 24 are ignored, so alpha has to come in through `a`.
Rgba Hex(uint32_t rgb, float a = 1) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}

// Interpolates all four channels, alpha included. Clamping t lets the gradients be sampled beyond
// their ends, where they hold the end colour instead of overshooting.
Rgba Mix(const Rgba& x, const Rgba& y, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// A picture in straight (not premultiplied) alpha, top row first.
class Picture {
public:
    // The cast comes before the multiplication so that the pixel count is computed in size_t, not
    // int.
    Picture(int w, int h) : m_W(w), m_H(h), m_Px(static_cast<size_t>(w) * h) {}
    int W() const { return m_W; }
    int H() const { return m_H; }
    // Does no range check; callers must keep x and y inside the picture. Blend tests its
    // coordinates before it comes here.
    Rgba& At(int x, int y) { return m_Px[static_cast<size_t>(y) * m_W + x]; }
    const Rgba& At(int x, int y) const { return m_Px[static_cast<size_t>(y) * m_W + x]; }

    // Paints `color` over the pixel with the given coverage (0..1).
    void Blend(int x, int y, Rgba c, float coverage) {
        // Clips to the picture. Text relies on this, since DrawText passes on glyph pixels without
        // checking where they land.
        if (x < 0 || y < 0 || x >= m_W || y >= m_H) return;
        const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
        if (sa <= 0) return;
        Rgba& d = At(x, y);
        // Source-over for straight alpha. Half-covered white on an empty pixel gives oa = 0.5 and
        // a red of 1 * 0.5 / 0.5 = 1, so the black of an empty pixel does not darken soft edges.
        const float oa = sa + d.a * (1 - sa);
        if (oa <= 0) return;
        d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
        d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
        d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
        // Alpha is stored last because the three colour lines above still need the pixel's old
        // alpha.
        d.a = oa;
    }

    // Fills where the signed distance (pixels, negative inside) says, anti-aliased over a pixel.
    void Fill(const std::function<float(float, float)>& sdf, const std::function<Rgba(float, float)>& color) {
        for (int y = 0; y < m_H; ++y) {
            for (int x = 0; x < m_W; ++x) {
                // Samples at pixel centres, so a shape edge on a whole coordinate falls exactly
                // between two pixels and stays sharp.
                const float px = x + 0.5f, py = y + 0.5f;
                const float d = sdf(px, py);
                // Turns distance into coverage: d = -0.5 or less is full, d = 0 is half, and d =
                // 0.5 or more is none. This needs the distance function to be in true pixels; a
                // scaled one would blur or harden the edge.
                const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
                if (cover > 0) Blend(x, y, color(px, py), cover);
            }
        }
    }
    void Fill(const std::function<float(float, float)>& sdf, Rgba c) {
        Fill(sdf, [c](float, float) { return c; });
    }
    // The outline of a shape: `width` pixels wide, centred on its edge.
    void Stroke(const std::function<float(float, float)>& sdf, float width, Rgba c) {
        // Folding the distance with abs makes a band reaching width / 2 to both sides of the edge.
        // To keep a stroke within a filled body, callers inset its rectangle by half the width.
        Fill([&](float x, float y) { return std::abs(sdf(x, y)) - width * 0.5f; }, c);
    }
    // A soft glow around a shape: strength falls off over `radius` pixels outside it.
    void Glow(const std::function<float(float, float)>& sdf, float radius, Rgba c) {
        for (int y = 0; y < m_H; ++y) {
            for (int x = 0; x < m_W; ++x) {
                const float d = sdf(x + 0.5f, y + 0.5f);
                // The inside is skipped, so a glow alone leaves the shape hollow. Callers draw the
                // glow first and the body after it, which lets the body's soft edge blend over the
                // glow.
                if (d <= 0 || d >= radius) continue;
                const float t = 1 - d / radius;
                // Squaring makes the falloff steep near the shape and gentle at the rim: halfway
                // out, t = 0.5 and the strength is 0.25.
                Blend(x, y, c, t * t);
            }
        }
    }

    // Rounds the float channels to bytes and writes them as PNG, with the alpha still straight.
    // Returns false when the surface cannot be made or the file cannot be written.
    bool Save(const fs::path& file) const {
        std::vector<uint8_t> bytes(m_Px.size() * 4);
        for (size_t i = 0; i < m_Px.size(); ++i) {
            const Rgba& p = m_Px[i];
            bytes[i * 4 + 0] = static_cast<uint8_t>(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 1] = static_cast<uint8_t>(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 2] = static_cast<uint8_t>(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 3] = static_cast<uint8_t>(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255));
        }
        // The surface borrows `bytes` without copying, so the vector must live until the surface
        // is freed. RGBA32 means the byte order R, G, B, A in memory on either endianness,
        // matching the loop above.
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), m_W, m_H, 32, m_W * 4, SDL_PIXELFORMAT_RGBA32);
        if (!s) return false;
        std::error_code ec;
        // The error code is not examined here: if the folder could not be made, the PNG write
        // below fails and reports it.
        fs::create_directories(file.parent_path(), ec);
        const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
        SDL_FreeSurface(s);
        return ok;
    }

private:
    int m_W, m_H;
    std::vector<Rgba> m_Px;
};

// Signed distances, negative inside.
std::function<float(float, float)> RoundRect(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
        // Shrinks the half sizes by r, measures to that inner rectangle, then takes r off again,
        // which rounds the corners. For the panel body (6 to 90, r 22) hx is 42 - 22 = 20; at (6,
        // 48) qx is 22, and 22 - 22 = 0 puts the point on the edge.
        const float hx = (x1 - x0) * 0.5f - r, hy = (y1 - y0) * 0.5f - r;
        const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
        const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        // The square root covers points beyond the inner rectangle; the min term supplies the
        // negative depth within it, where ox and oy are both 0.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

std::function<float(float, float)> Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

std::function<float(float, float)> Segment(float ax, float ay, float bx, float by, float halfWidth) {
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        // Projects the point on the line as a fraction of its length. The clamp makes points past
        // an end measure to that end, which gives the round caps.
        const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(px - dx * t, py - dy * t) - halfWidth;
    };
}

// The gradient runs in picture coordinates, not relative to the shape, so callers pass the shape's
// own top and bottom. y0 and y1 must differ.
std::function<Rgba(float, float)> Vertical(Rgba top, Rgba bottom, float y0, float y1) {
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

std::function<Rgba(float, float)> Horizontal(Rgba left, Rgba right, float x0, float x1) {
    return [=](float x, float) { return Mix(left, right, (x - x0) / (x1 - x0)); };
}

// A font file by fontconfig pattern ("DejaVu Sans:bold", "WenQuanYi Micro Hei").
struct FontFile {
    // An empty path is how FindFont reports failure, and DrawText draws nothing for it.
    std::string path;
    // The face within the file, needed because one font collection can hold several.
    int index = 0;
};

FontFile FindFont(const char* pattern) {
    FontFile out;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return out;
    // Both substitutions must run before the match: the first applies the configured rules, the
    // second fills in properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // Fontconfig picks the nearest installed font rather than failing because the named family is
    // absent.
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to `match`, so it is copied into `out.path` before the pattern is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            out.path = reinterpret_cast<char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return out;
}

// Draws UTF-8 text with its top-left corner at (x, y) (or centred on x when `centre`), coloured
// by `color` at each pixel; returns the text's width.
int DrawText(Picture& pic, const FontFile& font, int size, const std::string& text, int x, int y,
             const std::function<Rgba(float, float)>& color, bool centre = false) {
    // Failures return a width of 0 and leave the picture unchanged, so a caller placing text after
    // this one still gets a usable number.
    if (font.path.empty()) return 0;
    TTF_Font* f = TTF_OpenFontIndex(font.path.c_str(), size, font.index);
    if (!f) return 0;
    // White is a placeholder: just the alpha of the rendered text is used below, and the colour
    // comes from `color`.
    SDL_Surface* raw = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    TTF_CloseFont(f);
    if (!raw) return 0;
    // Converting to a known layout is what allows reading alpha as the fourth byte of a pixel.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return 0;
    const int w = s->w;
    if (centre) x -= w / 2;
    const auto* px = static_cast<const uint8_t*>(s->pixels);
    for (int j = 0; j < s->h; ++j) {
        for (int i = 0; i < s->w; ++i) {
            // Rows are stepped by `pitch`, since a surface may pad its rows beyond w * 4 bytes.
            const uint8_t a = px[j * s->pitch + i * 4 + 3];
            if (a)
                pic.Blend(x + i, y + j, color(static_cast<float>(x + i), static_cast<float>(y + j)),
                          a / 255.0f);
        }
    }
    SDL_FreeSurface(s);
    return w;
}

// The colours of the look: deep navy panels, a cyan accent and a violet second accent.
const Rgba kAccent = Hex(0x39D5FF);
const Rgba kAccentDeep = Hex(0x1E8FE0);
const Rgba kViolet = Hex(0x9B6BFF);
const Rgba kPanelTop = Hex(0x1D2943, 0.98f);
const Rgba kPanelBottom = Hex(0x111A2C, 0.98f);
const Rgba kEdge = Hex(0x33476F);

Picture Panel() {
    Picture p(96, 96);
    const auto body = RoundRect(6, 6, 90, 90, 22);
    // The body leaves a 6 pixel margin on every side, exactly the reach of this dark glow, so the
    // shadow fades out at the picture's border.
    p.Glow(body, 6, Hex(0x000000, 0.45f));
    p.Fill(body, Vertical(kPanelTop, kPanelBottom, 6, 90));
    // Inset by 1 for a stroke of 2, so it covers 6 to 8 and stays flush with the body's edge. The
    // fainter line below takes 8 to 9, just inside it, on all four sides.
    p.Stroke(RoundRect(7, 7, 89, 89, 21), 2, kEdge);
    // A faint light along the top edge.
    p.Stroke(RoundRect(8.5f, 8.5f, 87.5f, 87.5f, 19.5f), 1, Hex(0x5D7BB0, 0.22f));
    return p;
}

Picture Button(Rgba top, Rgba bottom, Rgba edge) {
    Picture p(64, 64);
    const auto body = RoundRect(2, 2, 62, 62, 16);
    p.Fill(body, Vertical(top, bottom, 2, 62));
    p.Stroke(RoundRect(2.5f, 2.5f, 61.5f, 61.5f, 15.5f), 1, edge);
    // A gloss on the upper half.
    p.Fill(RoundRect(5, 4, 59, 30, 13), Vertical(Hex(0xFFFFFF, 0.16f), Hex(0xFFFFFF, 0.0f), 4, 30));
    return p;
}

Picture SelectFrame() {
    Picture p(64, 64);
    const auto ring = RoundRect(5, 5, 59, 59, 19);
    // Subtracting 1.5 gives the distance to the 3 pixel stroke itself, so the glow spreads both
    // outwards and inwards while the middle stays transparent.
    p.Glow([&](float x, float y) { return std::abs(ring(x, y)) - 1.5f; }, 5, Hex(0x39D5FF, 0.55f));
    p.Stroke(ring, 3, Hex(0xB8F1FF));
    return p;
}

Picture HintBar() {
    Picture p(64, 48);
    // Rounded at the top only: the bar sits on the screen's lower edge.
    const auto body = RoundRect(2, 2, 62, 70, 16);
    p.Fill(body, Vertical(Hex(0x16213A, 0.92f), Hex(0x0D1424, 0.92f), 2, 48));
    p.Stroke(RoundRect(2.5f, 2.5f, 61.5f, 69.5f, 15.5f), 1, Hex(0x39D5FF, 0.55f));
    return p;
}

Picture Close() {
    Picture p(64, 64);
    const auto disc = Circle(32, 32, 27);
    p.Fill(disc, Vertical(Hex(0x2A3852), Hex(0x1E2940), 5, 59));
    p.Stroke(Circle(32, 32, 27), 2, Hex(0x46598A));
    const Rgba cross = Hex(0xE8F0FF);
    p.Fill(Segment(22, 22, 42, 42, 2.2f), cross);
    p.Fill(Segment(42, 22, 22, 42, 2.2f), cross);
    return p;
}

Picture TitleLine() {
    Picture p(256, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float t = (x + 0.5f) / 256.0f;
            // The squared sine fades the line towards both ends: full strength in the middle, half
            // at a quarter of the width, near zero at the tips. The two outer rows are weakened to
            // 0.35 to soften the line's height.
            const float a = std::sin(t * 3.14159265f);
            const float row = y == 0 || y == 3 ? 0.35f : 1.0f;
            p.Blend(x, y, Hex(0xFFFFFF), a * a * row);
        }
    }
    return p;
}

// A square code picture in the look of a matrix code: three finder squares and modules from a
// fixed pattern. It stands for the code the dialog asks the player to scan.
Picture CodePicture() {
    constexpr int kModules = 29, kSize = 256, kQuiet = 16;
    Picture p(kSize, kSize);
    p.Fill(RoundRect(0, 0, kSize, kSize, 18), Hex(0xF4F7FC));
    // The module size is fractional, (256 - 32) / 29 or about 7.72 pixels; positions are kept in
    // float so the rounding does not add up across the grid.
    const float m = (kSize - 2.0f * kQuiet) / kModules;
    auto inFinder = [](int i, int j) {
        auto in = [](int a, int b, int x, int y) { return x >= a && x < a + 7 && y >= b && y < b + 7; };
        return in(0, 0, i, j) || in(kModules - 7, 0, i, j) || in(0, kModules - 7, i, j);
    };
    // A fixed start value makes the pattern the same on every run.
    uint32_t seed = 0x9E3779B9u;
    for (int j = 0; j < kModules; ++j) {
        for (int i = 0; i < kModules; ++i) {
            // Advances for reserved cells too, so changing the reserved areas leaves the other
            // modules as they were. The unsigned arithmetic wraps by design.
            seed = seed * 1664525u + 1013904223u;
            // Takes a high bit because the low bits of such a generator repeat after very short
            // periods.
            bool on = (seed >> 24) & 1;
            // The 8 by 8 corners hold the 7 by 7 finder squares plus one blank module separating
            // them from the pattern.
            if (inFinder(i, j) || (i < 8 && j < 8) || (i >= kModules - 8 && j < 8) ||
                (i < 8 && j >= kModules - 8)) {
                on = false;
            }
            if (!on) continue;
            const float x0 = kQuiet + i * m, y0 = kQuiet + j * m;
            // The half pixel inset leaves a gap of one pixel between neighbouring modules.
            p.Fill(RoundRect(x0 + 0.5f, y0 + 0.5f, x0 + m - 0.5f, y0 + m - 0.5f, 1.5f), Hex(0x101828));
        }
    }
    for (const auto& [fi, fj] : {std::pair{0, 0}, std::pair{kModules - 7, 0}, std::pair{0, kModules - 7}}) {
        const float x0 = kQuiet + fi * m, y0 = kQuiet + fj * m;
        // A stroke one module wide, centred half a module in, fills exactly the outer ring of the
        // 7 by 7 square. The 3 by 3 centre then spans modules 2 to 5, leaving a light ring
        // between.
        p.Stroke(RoundRect(x0 + m * 0.5f, y0 + m * 0.5f, x0 + m * 6.5f, y0 + m * 6.5f, m * 1.2f), m,
                 Hex(0x101828));
        p.Fill(RoundRect(x0 + m * 2, y0 + m * 2, x0 + m * 5, y0 + m * 5, m * 0.6f), Hex(0x1E8FE0));
    }
    return p;
}

// Perspective lanes towards a point above the picture, with a glowing judge line: the game's own
// scene, drawn faintly behind everything.
void Lanes(Picture& p, float horizonY, float judgeY, float alpha) {
    const float w = static_cast<float>(p.W()), cx = w * 0.5f;
    const int lanes = 8;
    const float spreadBottom = w * 0.62f, spreadTop = w * 0.06f;
    // Eight lanes need nine lines, hence <=. t runs from -0.5 to 0.5, so the lines lie
    // symmetrically about the centre.
    for (int i = 0; i <= lanes; ++i) {
        const float t = static_cast<float>(i) / lanes - 0.5f;
        const float xb = cx + t * spreadBottom * 1.6f, xt = cx + t * spreadTop;
        // Ends 4 pixels below the picture so that the round caps of the lines are not visible.
        const float yb = static_cast<float>(p.H()) + 4;
        p.Fill(Segment(xt, horizonY, xb, yb, 0.6f + 0.6f * (1 - std::abs(t))),
               Vertical(Hex(0x39D5FF, 0.0f), Hex(0x39D5FF, alpha), horizonY, yb));
    }
    // Scales the outermost lines' half width at the bottom by how far down the judge line sits. At
    // 960 by 540 that is 476 * 0.82, about 391 pixels, ending a little inside the outer lines.
    const float halfJudge = spreadBottom * 0.8f * ((judgeY - horizonY) / (p.H() + 4 - horizonY));
    p.Glow(Segment(cx - halfJudge, judgeY, cx + halfJudge, judgeY, 1.0f), 14, Hex(0x39D5FF, alpha * 0.9f));
    p.Fill(Segment(cx - halfJudge, judgeY, cx + halfJudge, judgeY, 1.2f), Hex(0xBFF3FF, alpha * 1.6f));
}

Picture Backdrop(int w, int h, float laneAlpha) {
    Picture p(w, h);
    // A constant distance of -1 means full coverage everywhere, so the gradient fills the whole
    // picture and leaves it opaque.
    p.Fill([](float, float) { return -1.0f; },
           Vertical(Hex(0x0B1120), Hex(0x070B15), 0, static_cast<float>(h)));
    // A soft light behind the middle of the screen.
    const float cx = w * 0.5f, cy = h * 0.42f, r = w * 0.55f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Dividing y by a smaller radius makes the light an ellipse, wider than high; d
            // reaches 1 at its rim, where the strength drops to 0.
            const float d = std::hypot((x - cx) / r, (y - cy) / (r * 0.7f));
            if (d < 1) p.Blend(x, y, Hex(0x1A2C55), (1 - d) * (1 - d) * 0.8f);
        }
    }
    if (laneAlpha > 0) Lanes(p, h * 0.18f, h * 0.86f, laneAlpha);
    return p;
}

// A falling chip: a rounded bar with a bright core.
void Chip(Picture& p, float cx, float cy, float w, float h, Rgba c) {
    const auto body = RoundRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, h / 2);
    p.Glow(body, 10, Rgba{c.r, c.g, c.b, 0.45f});
    p.Fill(body, Vertical(Mix(c, Hex(0xFFFFFF), 0.45f), c, cy - h / 2, cy + h / 2));
}

// The largest size up to `maxSize` at which the text fits in `width` pixels.
int FitFontSize(const FontFile& font, const std::string& text, int maxSize, int width) {
    for (int size = maxSize; size > 8; size -= 2) {
        TTF_Font* f = TTF_OpenFontIndex(font.path.c_str(), size, font.index);
        // With no font to measure, the limit is returned; DrawText handles a font that does not
        // open by drawing nothing.
        if (!f) return maxSize;
        int w = 0, h = 0;
        TTF_SizeUTF8(f, text.c_str(), &w, &h);
        TTF_CloseFont(f);
        if (w <= width) return size;
    }
    return 8;
}

Picture Logo(const FontFile& bold, const FontFile& cjk) {
    Picture p(1024, 384);
    // The mark: a rounded tile with three lanes, chips falling in them and the glowing judge line.
    const float x0 = 36, y0 = 82, x1 = 256, y1 = 302;
    const auto tile = RoundRect(x0, y0, x1, y1, 42);
    p.Glow(tile, 16, Hex(0x39D5FF, 0.30f));
    p.Fill(tile, Vertical(Hex(0x22345A), Hex(0x0F172A), y0, y1));
    p.Stroke(RoundRect(x0 + 1.5f, y0 + 1.5f, x1 - 1.5f, y1 - 1.5f, 40.5f), 3, Hex(0x4A6AA8));
    // The 48 is a margin of 24 on both sides; the remaining 172 pixels make three lanes of about
    // 57.3. The dividers and chip centres below use the same 24 and laneW, so they must change
    // together.
    const float laneW = (x1 - x0 - 48) / 3;
    for (int i = 1; i < 3; ++i) {
        const float x = x0 + 24 + laneW * i;
        p.Fill(Segment(x, y0 + 22, x, y1 - 22, 1.0f),
               Vertical(Hex(0x39D5FF, 0.05f), Hex(0x39D5FF, 0.45f), y0, y1));
    }
    const float judge = y1 - 52;
    p.Glow(Segment(x0 + 22, judge, x1 - 22, judge, 1.5f), 10, Hex(0x39D5FF, 0.8f));
    p.Fill(Segment(x0 + 22, judge, x1 - 22, judge, 2.5f), Hex(0xC8F5FF));
    const float cx[3] = {x0 + 24 + laneW * 0.5f, x0 + 24 + laneW * 1.5f, x0 + 24 + laneW * 2.5f};
    Chip(p, cx[0], y0 + 64, laneW - 12, 16, Hex(0xFF5FA2));
    Chip(p, cx[1], y0 + 108, laneW - 12, 16, kAccent);
    Chip(p, cx[2], y0 + 44, laneW - 12, 16, Hex(0xFFC145));
    // Drawn after the judge line so that this chip lies on top of it, as if being hit.
    Chip(p, cx[1], judge, laneW - 6, 18, Hex(0xE9FBFF));
    // The word, fitted to the room beside the mark.
    const int size = FitFontSize(bold, "CHIPFALL", 150, 700);
    const auto gradient = Horizontal(Hex(0x7FE6FF), kViolet, 296, 996);
    DrawText(p, bold, size, "CHIPFALL", 292, 78, gradient);
    p.Fill(RoundRect(300, 240, 990, 244, 2), Horizontal(Hex(0x39D5FF, 0.9f), Hex(0x9B6BFF, 0.0f), 300, 990));
    const int w =
        DrawText(p, cjk, 40, "电子鼓节奏游戏", 300, 258, [](float, float) { return Hex(0xD5E2F7); });
    DrawText(p, bold, 24, "DRUM RHYTHM GAME", 300 + w + 28, 270, [](float, float) { return Hex(0x8FA6CC); });
    return p;
}

Picture ProgressTrack() {
    Picture p(64, 16);
    p.Fill(RoundRect(0.5f, 0.5f, 63.5f, 15.5f, 7.5f), Hex(0x141D33, 0.95f));
    p.Stroke(RoundRect(1, 1, 63, 15, 7), 1, Hex(0x2E3F66));
    return p;
}

Picture ProgressFill() {
    Picture p(512, 16);
    p.Fill(RoundRect(2, 2, 510, 14, 6), Horizontal(kAccent, kViolet, 2, 510));
    // A translucent white strip over the upper part of the bar, drawn after the gradient so that
    // it lightens it.
    p.Fill(RoundRect(6, 3, 506, 7, 2), Hex(0xFFFFFF, 0.25f));
    return p;
}

Picture NoticeCard() {
    Picture p(64, 64);
    const auto body = RoundRect(1, 1, 63, 63, 14);
    p.Fill(body, Vertical(Hex(0x1A2640, 0.96f), Hex(0x121B2E, 0.96f), 1, 63));
    p.Stroke(RoundRect(1.5f, 1.5f, 62.5f, 62.5f, 13.5f), 1, Hex(0x34497A));
    p.Fill(RoundRect(7, 14, 11, 50, 2), Vertical(kAccent, kAccentDeep, 14, 50));
    return p;
}

// A drum pad icon: a coloured disc with the pad's short name.
Picture PadIcon(const FontFile& bold, const std::string& label, Rgba c) {
    Picture p(64, 64);
    p.Fill(Circle(32, 32, 29), Vertical(Mix(c, Hex(0xFFFFFF), 0.25f), Mix(c, Hex(0x000000), 0.25f), 3, 61));
    p.Stroke(Circle(32, 32, 29), 2.5f, Mix(c, Hex(0xFFFFFF), 0.55f));
    // Labels of three letters, such as HHO, get the smaller size to fit the disc. The 18 for y is
    // the top of the text, not its baseline.
    DrawText(
        p, bold, label.size() > 2 ? 18 : 22, label, 32, 18, [](float, float) { return Hex(0x0B1220); }, true);
    return p;
}

// The touch marker and hold ring: a soft ring, white so the layout tints it.
Picture Ring() {
    Picture p(128, 128);
    p.Stroke(Circle(64, 64, 54), 7, Hex(0xFFFFFF));
    p.Stroke(Circle(64, 64, 44), 2, Hex(0xFFFFFF, 0.5f));
    return p;
}

// The overlay's open-and-close arrow, pointing left (the panel opens to the left).
Picture Arrow() {
    Picture p(64, 64);
    p.Fill(Circle(32, 32, 30), Vertical(Hex(0x2A3A5E, 0.95f), Hex(0x16213A, 0.95f), 2, 62));
    p.Stroke(Circle(32, 32, 29), 2, kAccent);
    // Both strokes share the point (24, 32), and their round ends form the arrow's tip there.
    p.Fill(Segment(38, 18, 24, 32, 3.5f), kAccent);
    p.Fill(Segment(24, 32, 38, 46, 3.5f), kAccent);
    return p;
}

// The song list's row icons, white so the layout tints them: the Back row's arrow in a ring and a
// folder.
Picture BackIcon() {
    Picture p(64, 64);
    const Rgba white = Hex(0xFFFFFF);
    p.Stroke(Circle(32, 32, 28), 3, white);
    p.Fill(Segment(19, 32, 45, 32, 3), white);
    p.Fill(Segment(19, 32, 30, 21, 3), white);
    p.Fill(Segment(19, 32, 30, 43, 3), white);
    return p;
}

Picture FolderIcon() {
    Picture p(64, 64);
    const Rgba white = Hex(0xFFFFFF);
    p.Fill(RoundRect(6, 10, 30, 24, 4), white);
    // Overlaps the tab from y = 17 to 24. Both are opaque white, so they merge into one outline
    // without a seam.
    p.Fill(RoundRect(6, 17, 58, 54, 6), white);
    return p;
}

// A player's avatar: a coloured disc with the player's number.
Picture Head(const FontFile& bold, int index) {
    const Rgba colors[] = {Hex(0x39D5FF), Hex(0xFF5FA2), Hex(0x9B6BFF), Hex(0x4BE38A), Hex(0xFFC145),
                           Hex(0xFF8A4C), Hex(0x2FA3F5), Hex(0x37C9A6), Hex(0x7FB2FF), Hex(0xE86BFF)};
    const Rgba c = colors[index % 10];
    Picture p(64, 64);
    p.Fill(Circle(32, 32, 30), Vertical(Mix(c, Hex(0xFFFFFF), 0.2f), Mix(c, Hex(0x000000), 0.3f), 2, 62));
    DrawText(
        p, bold, 26, std::to_string(index + 1), 32, 15, [](float, float) { return Hex(0x0B1220); }, true);
    return p;
}

// A grade badge of the results screen: the grade's letters on a medal of its own colour.
Picture Grade(const FontFile& bold, const std::string& grade, Rgba c) {
    Picture p(200, 200);
    p.Fill(Circle(100, 100, 94),
           Vertical(Mix(c, Hex(0xFFFFFF), 0.35f), Mix(c, Hex(0x000000), 0.35f), 6, 194));
    p.Stroke(Circle(100, 100, 94), 5, Mix(c, Hex(0xFFFFFF), 0.6f));
    p.Stroke(Circle(100, 100, 80), 2, Hex(0xFFFFFF, 0.45f));
    const int size = grade.size() > 1 ? 92 : 118;
    // Raises the text by about 0.6 of its size to centre it by eye: 118 gives 100 - 70 = 30 and 92
    // gives 100 - 55 = 45. Multiplying first keeps the integer division from dropping the factor
    // to 0.
    DrawText(
        p, bold, size, grade, 100, 100 - size * 6 / 10, [](float, float) { return Hex(0xFFFFFF); }, true);
    return p;
}

// The loading curtain's band: the words at a fixed step that divides the band's width, so two
// copies side by side tile without a seam.
Picture LoadingBand(const FontFile& bold, const FontFile& cjk) {
    // 1920 / 320 = 6 whole repeats. The words must end within their own step, because text past
    // the right edge is clipped and not carried over to the left.
    constexpr int kStep = 320;
    Picture p(1920, 60);
    const auto colour = [](float, float) { return Hex(0x8FD8FF); };
    for (int x = 0; x < p.W(); x += kStep) {
        DrawText(p, bold, 30, "LOADING", x + 20, 12, colour);
        DrawText(p, cjk, 30, "加载中", x + 190, 12, colour);
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    // Stopping one short of the end guarantees that a value follows the option. Other arguments
    // are ignored, and a repeated --out takes the last value.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--out") out = argv[i + 1];
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: chipfall-make-ui-art --out DIR\n");
        return 2;
    }
    // Has to come before any picture with text is drawn, as DrawText and FitFontSize open fonts. A
    // usage error exits with 2, the other failures with 1.
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "chipfall-make-ui-art: TTF_Init: %s\n", TTF_GetError());
        return 1;
    }
    FcInit();
    const FontFile bold = FindFont("DejaVu Sans:bold");
    const FontFile cjk = FindFont("WenQuanYi Micro Hei");
    if (bold.path.empty() || cjk.path.empty()) {
        std::fprintf(stderr,
                     "chipfall-make-ui-art: fonts not found (fonts-dejavu-core, fonts-wqy-microhei)\n");
        return 1;
    }

    // `name` is a borrowed pointer: the text must outlive `items`. It is the path below the output
    // folder, without the extension.
    struct Item {
        const char* name;
        Picture picture;
    };
    std::vector<Item> items;
    items.push_back({"UI/Common/panel", Panel()});
    items.push_back({"UI/Common/button_confirm", Button(Hex(0x4FDCFF), kAccentDeep, Hex(0x9BEBFF))});
    items.push_back({"UI/Common/button_cancel", Button(Hex(0x3A4967), Hex(0x27324B), Hex(0x566A96))});
    items.push_back({"UI/Common/select_frame", SelectFrame()});
    items.push_back({"UI/Common/hint_bar", HintBar()});
    items.push_back({"UI/Common/close", Close()});
    items.push_back({"UI/Common/title_line", TitleLine()});
    items.push_back({"UI/Common/qrcode", CodePicture()});
    items.push_back({"UI/Common/backdrop", Backdrop(480, 270, 0.10f)});
    items.push_back({"UI/Tips/item_bg", NoticeCard()});
    items.push_back({"UI/Splash/background", Backdrop(960, 540, 0.22f)});
    items.push_back({"UI/Splash/logo", Logo(bold, cjk)});
    items.push_back({"UI/Splash/progress_track", ProgressTrack()});
    items.push_back({"UI/Splash/progress_fill", ProgressFill()});
    items.push_back({"UI/Play/ring", Ring()});
    items.push_back({"UI/Play/arrow", Arrow()});
    items.push_back({"UI/Icons/back", BackIcon()});
    items.push_back({"UI/Icons/folder", FolderIcon()});
    items.push_back({"UI/Loading/band", LoadingBand(bold, cjk)});
    std::vector<std::string> extraNames;
    // `items` keeps pointers into these strings, and growing the vector could move short ones and
    // leave the pointers dangling. 10 heads and 5 grades make 15, within the 16 reserved; adding
    // more names means raising this number.
    extraNames.reserve(16);
    for (int i = 0; i < 10; ++i) {
        extraNames.push_back("UI/Play/head_" + std::to_string(i));
        items.push_back({extraNames.back().c_str(), Head(bold, i)});
    }
    const std::pair<const char*, uint32_t> grades[] = {
        {"SS", 0xFFD24A}, {"S", 0xFFB13D}, {"A", 0x4BE38A}, {"B", 0x39A8FF}, {"C", 0x8A93A8}};
    for (const auto& [grade, color] : grades) {
        extraNames.push_back(std::string("UI/SettlementPanel/") + grade);
        items.push_back({extraNames.back().c_str(), Grade(bold, grade, Hex(color))});
    }
    const struct {
        const char* name;
        const char* label;
        uint32_t color;
    } pads[] = {
        {"pad_hh", "HH", 0xFFC145}, {"pad_hho", "HHO", 0xFFD97A}, {"pad_sd", "SD", 0xFF5FA2},
        {"pad_bd", "BD", 0x9B6BFF}, {"pad_ht", "HT", 0x4BE38A},   {"pad_lt", "LT", 0x37C9A6},
        {"pad_ft", "FT", 0x2FA3F5}, {"pad_cy", "CY", 0x39D5FF},   {"pad_rd", "RD", 0x7FB2FF},
        {"pad_lc", "LC", 0xFF8A4C},
    };
    std::vector<std::string> padNames;
    // Reserved to the exact count for the same reason: the items point into these strings until
    // the files are saved.
    padNames.reserve(std::size(pads));
    for (const auto& pad : pads) {
        padNames.push_back(std::string("UI/Icons/") + pad.name);
        items.push_back({padNames.back().c_str(), PadIcon(bold, pad.label, Hex(pad.color))});
    }
    int failed = 0;
    for (const auto& item : items) {
        // The names must stay relative, since joining a path that starts with a slash would
        // discard `out`.
        const fs::path file = out / (std::string(item.name) + ".png");
        if (!item.picture.Save(file)) {
            std::fprintf(stderr, "chipfall-make-ui-art: cannot write %s: %s\n", file.string().c_str(),
                         SDL_GetError());
            // A failed file does not stop the run: the rest are still written, and the exit code
            // reports the failure at the end.
            ++failed;
        }
    }
    TTF_Quit();
    return failed ? 1 : 0;
}
