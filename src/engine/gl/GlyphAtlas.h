// Glyph pictures of one font packed into atlas textures (white, coverage in alpha), so that the
// text of a whole canvas draws with a few calls. Glyphs are added on first use; when every page is
// full the atlas starts over, and the glyphs of the frame are added again. The first page keeps a
// white block in its corner for untextured shapes.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/gl/FontFace.h"
#include "engine/gl/GlTexture.h"

namespace engine {

class GlDevice;

struct AtlasGlyph {
    bool visible = false;      // false: nothing to draw (a space)
    uint32_t texture = 0;      // GL name of its page
    glm::vec4 uv{0, 0, 0, 0};  // u0, v0 (top), u1, v1 (bottom)
    int width = 0, height = 0;
    int offsetX = 0, offsetY = 0;  // from the pen on the line's top, y down, in pixels
};

class GlyphAtlas {
public:
    static constexpr int kPageSize = 1024;
    static constexpr int kMaxPages = 4;

    // Main thread, context current: makes the first page.
    GlyphAtlas(std::shared_ptr<GlDevice> device, const FontFace& face);

    // Main thread, context current.
    AtlasGlyph Get(char32_t codePoint, int pixelSize);
    size_t PageCount() const { return m_Pages.size(); }
    // A white block on the first page, so that untextured shapes share a draw call with text.
    uint32_t WhiteTexture() const { return m_Pages.front().texture->GlName(); }
    glm::vec2 WhiteUv() const;
    // Counts fresh starts (tests).
    int Resets() const { return m_Resets; }

private:
    struct Page {
        std::shared_ptr<GlTexture> texture;
        int shelfX = 0, shelfY = 0, shelfH = 0;
    };
    bool Place(int w, int h, int& page, int& x, int& y);
    void AddPage();

    std::shared_ptr<GlDevice> m_Device;
    const FontFace& m_Face;
    std::vector<Page> m_Pages;
    std::unordered_map<uint64_t, AtlasGlyph> m_Glyphs;
    std::vector<uint8_t> m_Scratch;
    int m_Resets = 0;
};

}  // namespace engine
