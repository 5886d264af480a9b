// Shelf packing of glyphs into atlas pages.
#include "engine/gl/GlyphAtlas.h"

#include <algorithm>

namespace engine {
namespace {
constexpr int kPad = 1;    // keeps linear filtering from bleeding between glyphs
constexpr int kWhite = 4;  // the white block's side, at the first page's corner
}  // namespace

GlyphAtlas::GlyphAtlas(std::shared_ptr<GlDevice> device, const FontFace& face)
    : m_Device(std::move(device)), m_Face(face) {
    // WhiteTexture reads the first page without a check, so one must exist from the start.
    AddPage();
}

glm::vec2 GlyphAtlas::WhiteUv() const {
    // The block's centre, (1 + 2) / 1024: two texels from each edge, so linear filtering reads
    // only white.
    const float c = (kPad + kWhite * 0.5f) / kPageSize;
    return {c, c};
}

void GlyphAtlas::AddPage() {
    Page p;
    p.texture = std::make_shared<GlTexture>(m_Device, "glyphs");
    std::vector<uint8_t> clear(static_cast<size_t>(kPageSize) * kPageSize * 4, 0);
    // Empty texels are white with zero alpha, so filtering at a glyph's edge changes only the
    // alpha and adds no dark fringe.
    for (size_t i = 0; i < clear.size(); i += 4) clear[i] = clear[i + 1] = clear[i + 2] = 255;
    if (m_Pages.empty()) {
        for (int y = kPad; y < kPad + kWhite; ++y) {
            for (int x = kPad; x < kPad + kWhite; ++x)
                clear[(static_cast<size_t>(y) * kPageSize + x) * 4 + 3] = 255;
        }
        p.shelfX = kPad + kWhite;
        p.shelfH = kWhite;
    }
    p.texture->Upload(kPageSize, kPageSize, clear.data());
    m_Pages.push_back(std::move(p));
}

bool GlyphAtlas::Place(int w, int h, int& page, int& x, int& y) {
    for (size_t i = 0; i < m_Pages.size(); ++i) {
        Page& p = m_Pages[i];
        // With shelfX at 1010, a glyph 20 wide would need 1031 of 1024, so the shelf closes and
        // the next starts below its tallest glyph.
        if (p.shelfX + w + kPad > kPageSize) {  // next shelf
            p.shelfY += p.shelfH + kPad;
            p.shelfX = 0;
            p.shelfH = 0;
        }
        if (p.shelfY + h + kPad > kPageSize) continue;
        x = p.shelfX + kPad;
        y = p.shelfY + kPad;
        p.shelfX += w + kPad;
        p.shelfH = std::max(p.shelfH, h);
        page = static_cast<int>(i);
        return true;
    }
    if (m_Pages.size() >= static_cast<size_t>(kMaxPages)) return false;
    // The recursion ends here because a fresh page has room for whatever size Get lets through, at
    // most 1022 by 1022.
    AddPage();
    return Place(w, h, page, x, y);
}

AtlasGlyph GlyphAtlas::Get(char32_t codePoint, int pixelSize) {
    // Size in the upper half, character in the lower: one character at two sizes gets two entries.
    const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | codePoint;
    if (auto it = m_Glyphs.find(key); it != m_Glyphs.end()) return it->second;
    GlyphPicture pic;
    // Stays invisible if the face renders nothing or the picture exceeds a page; that result is
    // cached too, so it isn't tried again.
    AtlasGlyph g;
    if (m_Face.Render(codePoint, pixelSize, pic) && pic.width + 2 * kPad <= kPageSize &&
        pic.height + 2 * kPad <= kPageSize) {
        int page = 0, x = 0, y = 0;
        if (!Place(pic.width, pic.height, page, x, y)) {
            // Every page is full: start over. Glyphs already queued in this frame may show a
            // wrong picture for that one frame.
            m_Glyphs.clear();
            // Pages keep their textures and only the packing restarts; the cached entries had to
            // go because their places get overwritten.
            for (auto& p : m_Pages) p.shelfX = p.shelfY = p.shelfH = 0;
            m_Pages.front().shelfX = kPad + kWhite;  // the white block stays
            m_Pages.front().shelfH = kWhite;
            ++m_Resets;
            // Finds room this time, since the pages after the first are now empty.
            Place(pic.width, pic.height, page, x, y);
        }
        m_Scratch.assign(static_cast<size_t>(pic.width) * pic.height * 4, 255);
        for (size_t i = 0; i < pic.alpha.size(); ++i) m_Scratch[i * 4 + 3] = pic.alpha[i];
        Page& p = m_Pages[static_cast<size_t>(page)];
        p.texture->UpdateRegion(x, y, pic.width, pic.height, m_Scratch.data());
        g.visible = true;
        g.texture = p.texture->GlName();
        const float s = 1.0f / kPageSize;
        g.uv = {x * s, y * s, (x + pic.width) * s, (y + pic.height) * s};
        g.width = pic.width;
        g.height = pic.height;
        g.offsetX = pic.offsetX;
        g.offsetY = pic.offsetY;
    }
    return m_Glyphs.emplace(key, g).first->second;
}

}  // namespace engine
