// chipfall-make-scene-art: draws the pictures of the lane scenes into the build's data folder:
// chips in per-lane colours with their soft, accent and glint variants, cymbal shapes, pads, the
// judge line with its 9-pixel ends and its glow, bar and beat lines, the scrolling lane-line
// texture, the track mask, the spline scene's curved track, track lights, the backdrop, particle
// sprites, the judgement texts and digits (drawn with a free font from Debian), and a demo skin in
// warm colours.
//   chipfall-make-scene-art --font FILE.ttf --out DATA_DIR
// Everything is drawn from shapes here; nothing is read but the font.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba Hex(unsigned v, float a = 1) {
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, a};
}
Rgba Mix(const Rgba& x, const Rgba& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
Rgba WithAlpha(Rgba c, float a) {
    c.a = a;
    return c;
}
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Smooth(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// Coverage of a shape at signed distance d (negative inside), about one pixel of anti-aliasing.
float Cover(float d) { return Clamp01(0.5f - d); }
// src over dst, straight alpha.
Rgba Over(const Rgba& dst, const Rgba& src) {
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return {};
    return {(src.r * src.a + dst.r * dst.a * (1 - src.a)) / a,
            (src.g * src.a + dst.g * dst.a * (1 - src.a)) / a,
            (src.b * src.a + dst.b * dst.a * (1 - src.a)) / a, a};
}

// A picture of straight-alpha colours, drawn over with "over" blending.
class Canvas {
public:
    Canvas(int w, int h) : m_W(w), m_H(h), m_Px(static_cast<size_t>(w * h)) {}
    int W() const { return m_W; }
    int H() const { return m_H; }
    Rgba& At(int x, int y) { return m_Px[static_cast<size_t>(y * m_W + x)]; }
    const Rgba& At(int x, int y) const { return m_Px[static_cast<size_t>(y * m_W + x)]; }

    void Over(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= m_W || y >= m_H || c.a <= 0) return;
        At(x, y) = ::Over(At(x, y), c);
    }
    // Each pixel's centre (x + 0.5, y + 0.5) to a colour.
    void Paint(const std::function<Rgba(float, float)>& f) {
        for (int y = 0; y < m_H; ++y) {
            for (int x = 0; x < m_W; ++x) Over(x, y, f(x + 0.5f, y + 0.5f));
        }
    }

    bool Save(const fs::path& file) const {
        fs::create_directories(file.parent_path());
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, m_W, m_H, 32, SDL_PIXELFORMAT_RGBA32);
        if (!s) return false;
        auto* px = static_cast<uint8_t*>(s->pixels);
        for (int y = 0; y < m_H; ++y) {
            for (int x = 0; x < m_W; ++x) {
                const Rgba& c = At(x, y);
                uint8_t* p = px + y * s->pitch + x * 4;
                p[0] = static_cast<uint8_t>(std::lround(Clamp01(c.r) * 255));
                p[1] = static_cast<uint8_t>(std::lround(Clamp01(c.g) * 255));
                p[2] = static_cast<uint8_t>(std::lround(Clamp01(c.b) * 255));
                p[3] = static_cast<uint8_t>(std::lround(Clamp01(c.a) * 255));
            }
        }
        const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
        SDL_FreeSurface(s);
        if (!ok) std::fprintf(stderr, "make-scene-art: cannot write %s: %s\n", file.c_str(), IMG_GetError());
        return ok;
    }

private:
    int m_W, m_H;
    std::vector<Rgba> m_Px;
};

// --- Signed distances, centred at the picture's middle.

float RoundRect(float x, float y, float hw, float hh, float r) {
    const float qx = std::fabs(x) - hw + r, qy = std::fabs(y) - hh + r;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}
// A flattened hexagon: a cymbal seen from the side of the track.
float Hexagon(float x, float y, float hw, float hh) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float slope = hh / (hw * 0.45f);
    const float side = (ax - hw * 0.55f) * slope + ay - hh;  // the slanted edges
    return std::max({ay - hh, ax - hw, side / std::sqrt(1 + slope * slope)});
}
float Ellipse(float x, float y, float a, float b) {
    const float k = std::sqrt((x * x) / (a * a) + (y * y) / (b * b));
    return (k - 1) * std::min(a, b);
}

enum class Shape { Bar, Cymbal, Ride, Small };

float ShapeDistance(Shape s, float x, float y, float hw, float hh) {
    switch (s) {
        case Shape::Bar:
        case Shape::Small:
            return RoundRect(x, y, hw, hh, hh * 0.85f);
        case Shape::Cymbal:
            return Hexagon(x, y, hw, hh);
        case Shape::Ride:
            return Ellipse(x, y, hw, hh);
    }
    return 1;
}

enum class Mark { None, Stripes, Cross, OpenHole, Cup, Double };

struct ChipStyle {
    const char* name;
    Shape shape;
    int w, h;
    unsigned colour;
    Mark mark;
};

// The note templates in id order, with their lane colours.
constexpr unsigned kLC = 0xFF4FA8, kHH = 0x38D8FF, kSD = 0xFFD43A, kBD = 0xA070FF, kHT = 0x4CF07A,
                   kLT = 0xFF5A52, kFT = 0xFF9A36, kCY = 0x4C8DFF;
const ChipStyle kChips[] = {
    {"LeftCymbal", Shape::Cymbal, 84, 40, kLC, Mark::None},
    {"HiHatClose", Shape::Cymbal, 80, 34, kHH, Mark::None},
    {"Snare", Shape::Bar, 80, 26, kSD, Mark::None},
    {"BassDrum", Shape::Bar, 96, 26, kBD, Mark::None},
    {"HighTom", Shape::Bar, 80, 26, kHT, Mark::None},
    {"LowTom", Shape::Bar, 80, 26, kLT, Mark::None},
    {"FloorTom", Shape::Bar, 80, 26, kFT, Mark::None},
    {"Cymbal", Shape::Cymbal, 84, 40, kCY, Mark::None},
    {"HiHatOpen", Shape::Cymbal, 80, 34, kHH, Mark::OpenHole},
    {"RideCymbal", Shape::Ride, 84, 40, kCY, Mark::Cup},
    {"LeftBassDrum", Shape::Bar, 96, 26, kBD, Mark::Double},
    {"LeftPedal", Shape::Small, 64, 18, kHH, Mark::None},
    {"SnareStick", Shape::Bar, 80, 26, kSD, Mark::Stripes},
    {"HighTomStick", Shape::Bar, 80, 26, kHT, Mark::Stripes},
    {"LowTomStick", Shape::Bar, 80, 26, kLT, Mark::Stripes},
    {"FloorTomStick", Shape::Bar, 80, 26, kFT, Mark::Stripes},
    {"LeftCymbalStop", Shape::Cymbal, 84, 40, kLC, Mark::Cross},
};

bool IsCymbal(const ChipStyle& c) { return c.shape == Shape::Cymbal || c.shape == Shape::Ride; }

// The chip: a glowing, lit body in its colour with a bright core and an outline.
Canvas DrawChip(const ChipStyle& c, unsigned colour) {
    Canvas pic(c.w, c.h);
    const Rgba base = Hex(colour);
    const Rgba light = Mix(base, Hex(0xFFFFFF), 0.55f), dark = Mix(base, Hex(0x000000), 0.45f);
    const float hw = c.w / 2.0f - 3, hh = c.h / 2.0f - 3;
    pic.Paint([&](float px, float py) {
        const float x = px - c.w / 2.0f, y = py - c.h / 2.0f;
        const float d = ShapeDistance(c.shape, x, y, hw, hh);
        Rgba out;
        // A soft glow just outside.
        if (d > 0) return WithAlpha(base, 0.45f * std::exp(-d * 0.9f) * Clamp01(3 - d));
        const float t = (y + hh) / (2 * hh);  // 0 at the top
        out = t < 0.5f ? Mix(light, base, t * 2) : Mix(base, dark, (t - 0.5f) * 2);
        // The bright core along the middle, and the rim.
        const float core = std::exp(-(y * y) / (hh * hh * 0.12f));
        out = Mix(out, Hex(0xFFFFFF), 0.45f * core);
        const float rim = Smooth(-2.2f, -0.6f, d);
        out = Mix(out, Mix(dark, Hex(0x000000), 0.3f), rim * 0.8f);
        out.a = Cover(d);
        switch (c.mark) {
            case Mark::Stripes: {
                const float s = std::fmod(x + y + 200, 10.0f);
                if (s < 3.5f) out = Mix(out, WithAlpha(Hex(0xFFFFFF), out.a), 0.45f);
                break;
            }
            case Mark::Cross: {
                const float k = hh / (hw * 0.6f), n = std::sqrt(1 + k * k);
                const float line = std::min(std::fabs(y - x * k), std::fabs(y + x * k)) / n;
                if (std::fabs(x) < hw * 0.6f) {
                    out = Mix(out, WithAlpha(Hex(0x1A0010), out.a), Cover(line - 2.2f) * 0.9f);
                }
                break;
            }
            case Mark::OpenHole: {
                const float hole = Ellipse(x, y, hw * 0.42f, hh * 0.42f);
                out.a *= Clamp01(hole + 0.5f) * 0.85f + 0.15f * Cover(hole);
                break;
            }
            case Mark::Cup: {
                const float cup = Ellipse(x, y, hh * 0.55f, hh * 0.42f);
                out = Mix(out, WithAlpha(Hex(0xFFFFFF), out.a), Cover(cup) * 0.7f);
                break;
            }
            case Mark::Double: {
                if (std::fabs(std::fabs(x) - hw * 0.45f) < 1.6f)
                    out = Mix(out, WithAlpha(dark, out.a), 0.85f);
                break;
            }
            case Mark::None:
                break;
        }
        return out;
    });
    return pic;
}

// The soft (ghost) look: the shape's outline, smaller and dimmer.
Canvas DrawSoft(const ChipStyle& c, unsigned colour) {
    Canvas pic(c.w, c.h);
    const Rgba base = Mix(Hex(colour), Hex(0xFFFFFF), 0.2f);
    const float hw = c.w / 2.0f * 0.72f, hh = c.h / 2.0f * 0.62f;
    pic.Paint([&](float px, float py) {
        const float d = ShapeDistance(c.shape, px - c.w / 2.0f, py - c.h / 2.0f, hw, hh);
        const float ring = Cover(std::fabs(d + 1.2f) - 1.2f);
        const float fill = Cover(d) * 0.22f;
        return WithAlpha(base, std::max(ring * 0.95f, fill));
    });
    return pic;
}

// The accent: a white halo around the shape, drawn additively over the chip.
Canvas DrawAccent(const ChipStyle& c) {
    Canvas pic(c.w, c.h);
    const float hw = c.w / 2.0f - 3, hh = c.h / 2.0f - 3;
    pic.Paint([&](float px, float py) {
        const float d = ShapeDistance(c.shape, px - c.w / 2.0f, py - c.h / 2.0f, hw, hh);
        const float halo = std::exp(-std::fabs(d + 0.5f) * 0.7f) * Clamp01(3.2f - d);
        return WithAlpha(Hex(0xFFF6D0), Clamp01(halo));
    });
    return pic;
}

// A cymbal's glint: a small four-pointed star near its top edge.
Canvas DrawGlint(const ChipStyle& c, unsigned tint) {
    Canvas pic(c.w, c.h);
    const float cx = c.w * 0.34f, cy = c.h * 0.36f;
    pic.Paint([&](float px, float py) {
        const float x = std::fabs(px - cx), y = std::fabs(py - cy);
        const float star = std::exp(-(x * y) * 0.9f) * std::exp(-(x + y) * 0.16f);
        const float dot = std::exp(-(x * x + y * y) * 0.12f);
        return WithAlpha(Mix(Hex(0xFFFFFF), Hex(tint), 0.2f), Clamp01(star * 0.9f + dot * 0.6f));
    });
    return pic;
}

struct LaneStyle {
    const char* name;
    unsigned colour;
    int size;
};
const LaneStyle kLanes[] = {{"LC", kLC, 84}, {"HH", kHH, 84}, {"SD", kSD, 84}, {"BD", kBD, 96},
                            {"HT", kHT, 84}, {"LT", kLT, 84}, {"FT", kFT, 84}, {"CY", kCY, 84}};

// A pad: a ring in the lane's colour around a dark glassy disc with a bright centre.
Canvas DrawPad(int size, unsigned colour) {
    Canvas pic(size, size);
    const Rgba base = Hex(colour);
    const float R = size / 2.0f - 3;
    pic.Paint([&](float px, float py) {
        const float x = px - size / 2.0f, y = py - size / 2.0f;
        const float r = std::sqrt(x * x + y * y);
        Rgba out = WithAlpha(base, r > R - 1 ? 0.5f * std::exp(-(r - R + 1) * 0.8f) * Clamp01(R + 3 - r) : 0);
        Rgba disc = Mix(Hex(0x0A0E22), base, 0.15f + 0.2f * (1 - r / R));
        out = Over(out, WithAlpha(disc, Cover(r - (R - 5)) * 0.72f));
        const Rgba ring = Mix(base, Hex(0xFFFFFF), 0.3f * Clamp01(1 - (y + R) / (2 * R)));
        out = Over(out, WithAlpha(ring, Cover(std::fabs(r - (R - 4)) - 3)));
        out = Over(out, WithAlpha(Mix(base, Hex(0xFFFFFF), 0.4f), Cover(r - 4.5f) * 0.9f));
        return out;
    });
    return pic;
}

// The judge line: 20 × 20, a bright core with a glow, rounded within its 9-pixel ends.
Canvas DrawJudgeLine(unsigned core, unsigned glow) {
    Canvas pic(20, 20);
    pic.Paint([&](float px, float py) {
        const float y = py - 10;
        const float endFade = Smooth(0, 7.5f, std::min(px, 20 - px));
        const float halo = std::exp(-(y * y) / 14.0f) * 0.75f;
        const float band = Cover(std::fabs(y) - 2.6f);
        Rgba out = Mix(WithAlpha(Hex(glow), halo), WithAlpha(Hex(core), 1), band);
        out.a = std::max(halo, band) * endFade;
        return out;
    });
    return pic;
}

Canvas DrawJudgeGlow(unsigned colour) {
    Canvas pic(64, 32);
    pic.Paint([&](float px, float py) {
        const float y = (py - 16) / 16, x = std::min(px, 64 - px) / 16;
        return WithAlpha(Hex(colour), std::exp(-y * y * 4.5f) * Smooth(0, 1, x) * 0.8f);
    });
    return pic;
}

Canvas DrawBar(float alpha) {
    Canvas pic(16, 4);
    pic.Paint([&](float px, float py) {
        const float y = std::fabs(py - 2);
        return WithAlpha(Hex(0xFFFFFF), alpha * Cover(y - 1.4f) * Smooth(0, 2, std::min(px, 16 - px)));
    });
    return pic;
}

// The lane line: a light dash travelling along a faint line (u along the line, v across).
Canvas DrawLaneLine() {
    Canvas pic(64, 8);
    pic.Paint([&](float px, float py) {
        const float across = std::exp(-std::pow((py - 4) / 2.2f, 2));
        const float u = px / 64;
        const float dash = std::exp(-std::pow((u - 0.5f) / 0.12f, 2));
        return WithAlpha(Hex(0xE6F4FF), across * (0.55f + 0.45f * dash));
    });
    return pic;
}

// The track's surface: dark glass with glowing rails at both edges (u across the track).
Canvas DrawTrackMask() {
    Canvas pic(128, 8);
    pic.Paint([&](float px, float /*py*/) {
        const float edge = std::min(px, 128 - px);
        const float rail = std::exp(-std::pow((edge - 5) / 2.2f, 2));
        Rgba out = Mix(Hex(0x0B1024), Hex(0x151B3A), 1 - std::fabs(px - 64) / 64);
        out.a = 0.88f * Smooth(0, 3, edge);
        out = Mix(out, WithAlpha(Hex(0x7FD8FF), std::max(out.a, rail)), rail * 0.85f);
        return out;
    });
    return pic;
}

// The curved track of the spline lane scene: eight lane strips of dark glass, each faintly tinted
// in its lane's colour, thin seams between them and glowing rails at both edges (u across).
Canvas DrawSplineTrack() {
    constexpr int kW = 256, kLane = kW / 8;
    Canvas pic(kW, 8);
    pic.Paint([&](float px, float /*py*/) {
        const int lane = std::clamp(static_cast<int>(px) / kLane, 0, 7);
        const float inLane = px - static_cast<float>(lane * kLane);
        const float seam = std::exp(-std::pow(std::min(inLane, kLane - inLane) / 1.2f, 2));
        const float edge = std::min(px, kW - px);
        const float rail = std::exp(-std::pow((edge - 4) / 2.0f, 2));
        Rgba out = Mix(Hex(lane % 2 ? 0x0C1128 : 0x10163A), Hex(kLanes[lane].colour), 0.12f);
        out.a = 0.9f * Smooth(0, 2, edge);
        out = Mix(out, WithAlpha(Hex(0x8FA8D8), out.a), seam * 0.45f);
        out = Mix(out, WithAlpha(Hex(0x7FD8FF), std::max(out.a, rail)), rail * 0.85f);
        return out;
    });
    return pic;
}

// The light of a lane after a hit: white, brightest at the judge line, fading up the lane.
Canvas DrawTrackLight() {
    Canvas pic(100, 400);
    pic.Paint([&](float px, float py) {
        const float up = 1 - py / 400;  // 0 at the bottom (the judge line)
        const float across = Smooth(0, 18, std::min(px, 100 - px));
        return WithAlpha(Hex(0xFFFFFF), std::pow(1 - up, 2.2f) * across * 0.9f);
    });
    return pic;
}

Canvas DrawBackdrop() {
    Canvas pic(4, 256);
    pic.Paint([&](float, float py) {
        const float t = py / 256;
        Rgba c = t < 0.6f ? Mix(Hex(0x070A1A), Hex(0x120C2E), t / 0.6f)
                          : Mix(Hex(0x120C2E), Hex(0x220C33), (t - 0.6f) / 0.4f);
        c.a = 1;
        return c;
    });
    return pic;
}

Canvas DrawDot() {
    Canvas pic(32, 32);
    pic.Paint([&](float px, float py) {
        const float r2 = (px - 16) * (px - 16) + (py - 16) * (py - 16);
        return WithAlpha(Hex(0xFFFFFF), std::exp(-r2 / 40.0f));
    });
    return pic;
}

Canvas DrawSpark() {
    Canvas pic(32, 32);
    pic.Paint([&](float px, float py) {
        const float x = std::fabs(px - 16), y = std::fabs(py - 16);
        const float star = std::exp(-(x * y) * 0.35f) * std::exp(-(x + y) * 0.12f);
        return WithAlpha(Hex(0xFFFFFF), Clamp01(star + std::exp(-(x * x + y * y) / 6.0f)));
    });
    return pic;
}

Canvas DrawRing() {
    Canvas pic(64, 64);
    pic.Paint([&](float px, float py) {
        const float r = std::sqrt((px - 32) * (px - 32) + (py - 32) * (py - 32));
        return WithAlpha(Hex(0xFFFFFF), std::exp(-std::pow((r - 26) / 2.4f, 2)));
    });
    return pic;
}

// --- Texts

struct TextStyle {
    unsigned top, bottom, outline, glow;
};

// A word in a gradient between two colours, with a dark outline and a soft glow, `pad` pixels
// around it; w × h when given (centred), else its own size.
Canvas DrawText(TTF_Font* font, const char* text, const TextStyle& st, int pad, int w = 0, int h = 0) {
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
    SDL_Surface* glyphs = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (raw) SDL_FreeSurface(raw);
    if (!glyphs) {
        std::fprintf(stderr, "make-scene-art: cannot draw \"%s\": %s\n", text, TTF_GetError());
        return Canvas(std::max(1, w), std::max(1, h));
    }
    const int gw = glyphs->w, gh = glyphs->h;
    const int W = w > 0 ? w : gw + 2 * pad, H = h > 0 ? h : gh + 2 * pad;
    const int ox = (W - gw) / 2, oy = (H - gh) / 2;
    std::vector<float> mask(static_cast<size_t>(W * H), 0);
    for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
            const int tx = x + ox, ty = y + oy;
            if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
            const auto* p = static_cast<const uint8_t*>(glyphs->pixels) + y * glyphs->pitch + x * 4;
            mask[static_cast<size_t>(ty * W + tx)] = p[3] / 255.0f;
        }
    }
    SDL_FreeSurface(glyphs);
    const auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= W || y >= H ? 0.0f : mask[static_cast<size_t>(y * W + x)];
    };
    // The ink's rows, for the gradient.
    int top = H, bottom = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (at(x, y) > 0.5f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    Canvas pic(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            float outline = 0, glow = 0;
            for (int dy = -7; dy <= 7; ++dy) {
                for (int dx = -7; dx <= 7; ++dx) {
                    const float m = at(x + dx, y + dy);
                    if (m <= 0) continue;
                    const float r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    if (r <= 3.2f) outline = std::max(outline, m * Clamp01(3.6f - r));
                    glow = std::max(glow, m * std::exp(-r * r / 18.0f));
                }
            }
            pic.Over(x, y, WithAlpha(Hex(st.glow), glow * 0.55f));
            pic.Over(x, y, WithAlpha(Hex(st.outline), outline * 0.95f));
            const float t = bottom > top ? Clamp01(static_cast<float>(y - top) / (bottom - top)) : 0;
            pic.Over(x, y, WithAlpha(Mix(Hex(st.top), Hex(st.bottom), t), at(x, y)));
        }
    }
    return pic;
}

class Writer {
public:
    explicit Writer(fs::path out) : m_Out(std::move(out)) {}
    void Put(const std::string& relative, const Canvas& pic) {
        if (!pic.Save(m_Out / relative)) m_Failed = true;
        ++m_Count;
    }
    bool Failed() const { return m_Failed; }
    int Count() const { return m_Count; }

private:
    fs::path m_Out;
    bool m_Failed = false;
    int m_Count = 0;
};

// The demo skin's warm colours, lane by lane (LC .. CY), and which lane a template belongs to.
constexpr unsigned kWarm[8] = {0xFF6F91, 0xFFC75F, 0xFF9671, 0xD65DB1,
                               0xF9F871, 0xFF8066, 0xFFB347, 0xE8A0FF};
int LaneOfColour(unsigned colour) {
    const unsigned lanes[8] = {kLC, kHH, kSD, kBD, kHT, kLT, kFT, kCY};
    for (int i = 0; i < 8; ++i) {
        if (lanes[i] == colour) return i;
    }
    return 0;
}

// --- The canvas lane scenes (flat and two-drum) and the in-scene widgets.

// A lane of the flat scene: a dark glassy strip with bright edges, fading out towards the top.
Canvas DrawCanvasLane(int w, int h, unsigned tint) {
    Canvas pic(w, h);
    const Rgba base = Mix(Hex(0x0A0E22), Hex(tint), 0.12f);
    pic.Paint([&](float px, float py) {
        const float up = 1 - py / static_cast<float>(h);
        const float edge = 1 - Smooth(0, 3, std::min(px, static_cast<float>(w) - px));
        Rgba c = Mix(base, Hex(tint), edge * 0.6f);
        c.a = (0.78f - 0.3f * up) * (edge > 0.01f ? 1.0f : 0.9f);
        return c;
    });
    return pic;
}

// A square cell of the two-drum band: white, rounded, tinted by the scene.
Canvas DrawCell() {
    Canvas pic(100, 100);
    pic.Paint([&](float px, float py) {
        const float d = RoundRect(px - 50, py - 50, 48, 48, 14);
        return WithAlpha(Hex(0xFFFFFF), Cover(d) * (0.75f + 0.25f * Smooth(-20, 0, d)));
    });
    return pic;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out, fontFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        if (std::strcmp(argv[i], "--font") == 0) fontFile = argv[i + 1];
    }
    if (out.empty() || fontFile.empty()) {
        std::fprintf(stderr, "usage: chipfall-make-scene-art --font FILE.ttf --out DATA_DIR\n");
        return 2;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "make-scene-art: %s\n", TTF_GetError());
        return 1;
    }
    TTF_Font* big = TTF_OpenFont(fontFile.string().c_str(), 46);
    TTF_Font* digits = TTF_OpenFont(fontFile.string().c_str(), 54);
    if (!big || !digits) {
        std::fprintf(stderr, "make-scene-art: cannot open the font %s: %s\n", fontFile.c_str(),
                     TTF_GetError());
        return 1;
    }

    Writer w(out);
    const std::string scene = "GameScene/";
    for (const ChipStyle& c : kChips) {
        w.Put(scene + "Chip/" + c.name + ".png", DrawChip(c, c.colour));
        w.Put(scene + "Chip/" + c.name + "Soft.png", DrawSoft(c, c.colour));
        if (IsCymbal(c)) w.Put(scene + "Chip/" + c.name + "Glint.png", DrawGlint(c, c.colour));
    }
    // One accent per chip size and shape.
    for (const ChipStyle& c : kChips) w.Put(scene + "Chip/" + c.name + "Accent.png", DrawAccent(c));
    for (const LaneStyle& l : kLanes) w.Put(scene + "Pad/" + l.name + ".png", DrawPad(l.size, l.colour));
    w.Put(scene + "JudgeLine.png", DrawJudgeLine(0xFFFFFF, 0x7FE3FF));
    w.Put(scene + "JudgeLineGlow.png", DrawJudgeGlow(0x58C8FF));
    w.Put(scene + "BarLine.png", DrawBar(1.0f));
    w.Put(scene + "BeatLine.png", DrawBar(0.55f));
    w.Put(scene + "LaneLine.png", DrawLaneLine());
    w.Put(scene + "TrackMask.png", DrawTrackMask());
    w.Put(scene + "SplineTrack.png", DrawSplineTrack());
    w.Put(scene + "TrackLight.png", DrawTrackLight());
    w.Put(scene + "Backdrop.png", DrawBackdrop());
    w.Put(scene + "Particle/Dot.png", DrawDot());
    w.Put(scene + "Particle/Spark.png", DrawSpark());
    w.Put(scene + "Particle/Ring.png", DrawRing());

    const TextStyle perfect{0xFFF7B0, 0xFFAA00, 0x3A1A00, 0xFFD060};
    const TextStyle good{0xB8FFD0, 0x19C979, 0x00301A, 0x40FFA0};
    const TextStyle miss{0xE4E6F0, 0x9AA0B8, 0x1A1C2A, 0xFF5A6A};
    w.Put(scene + "Judge/Perfect.png", DrawText(big, "PERFECT", perfect, 10, 256, 72));
    w.Put(scene + "Judge/Good.png", DrawText(big, "GOOD", good, 10, 256, 72));
    w.Put(scene + "Judge/Miss.png", DrawText(big, "MISS", miss, 10, 256, 72));
    const TextStyle number{0xFFFFFF, 0xFFD36B, 0x1A1030, 0xFFB040};
    for (int d = 0; d <= 9; ++d) {
        const std::string text = std::to_string(d);
        w.Put(scene + "Digits/" + text + ".png", DrawText(digits, text.c_str(), number, 6, 56, 76));
    }

    // The canvas lane scenes: lanes, round buttons, counters, the band's cell and the combo label.
    const std::string flat = scene + "Canvas/";
    for (const LaneStyle& l : kLanes) {
        w.Put(flat + "Lane" + l.name + ".png", DrawCanvasLane(96, 512, l.colour));
        w.Put(flat + "Button" + l.name + ".png", DrawPad(180, l.colour));
    }
    w.Put(flat + "LaneWide.png", DrawCanvasLane(512, 160, 0x58C8FF));
    w.Put(flat + "CounterSD.png", DrawPad(150, kSD));
    w.Put(flat + "CounterBD.png", DrawPad(150, kBD));
    w.Put(flat + "ButtonBigSD.png", DrawPad(260, kSD));
    w.Put(flat + "ButtonBigBD.png", DrawPad(260, kBD));
    w.Put(flat + "Cell.png", DrawCell());
    w.Put(flat + "Combo.png", DrawText(big, "COMBO", perfect, 10, 256, 72));

    // The demo skin: the same shapes in warm colours.
    const std::string skin = "DemoSkins/Sunset/";
    for (const ChipStyle& c : kChips) {
        const unsigned warm = kWarm[LaneOfColour(c.colour)];
        w.Put(skin + "8Key/" + c.name + ".png", DrawChip(c, warm));
        // The first child of a template: the glint of a cymbal, the soft look of a drum.
        w.Put(skin + "8Key/" + c.name + "Child.png", IsCymbal(c) ? DrawGlint(c, warm) : DrawSoft(c, warm));
    }
    for (int l = 0; l < 8; ++l)
        w.Put(skin + "8Pad/" + kLanes[l].name + ".png", DrawPad(kLanes[l].size, kWarm[l]));
    w.Put(skin + "JudgeLine.png", DrawJudgeLine(0xFFF1D6, 0xFF8A3C));
    w.Put(skin + "JudgeLineChild.png", DrawJudgeGlow(0xFF7A30));

    TTF_CloseFont(big);
    TTF_CloseFont(digits);
    TTF_Quit();
    if (w.Failed()) return 1;
    std::printf("make-scene-art: %d pictures in %s\n", w.Count(), out.c_str());
    return 0;
}
