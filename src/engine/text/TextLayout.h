// Lays a text out in a rectangle: lines broken at spaces (and between wide characters) when
// wrapping, alignment, line spacing, and the preferred size. The rich-text subset
// (<color=#RRGGBB[AA]>, <color=name>, <size=N> and their closing tags) is read only when the
// text enables it; otherwise every character, angle brackets included, is drawn as it stands.
#pragma once

#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"

namespace engine {

class ITextMeasurer;

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// "upperLeft", "upperCenter", ... "lowerRight"; `fallback` for any other name.
TextAnchor TextAnchorFromName(std::string_view name, TextAnchor fallback);

struct TextSettings {
    std::string font;
    float fontSize = 14;
    float lineSpacing = 1;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool richText = false;
    // Above 0, a text that does not wrap shrinks, down to this size at most, until its widest line
    // fits the box (labels whose texts differ in length between languages).
    float minFontSize = 0;
    Color color{1, 1, 1, 1};
};

struct Glyph {
    char32_t codePoint = 0;
    size_t sourceIndex = 0;    // byte offset in the original text
    glm::vec2 position{0, 0};  // left of the glyph on its baseline line top, rectangle coords
    float advance = 0;
    float size = 0;
    Color color{1, 1, 1, 1};
    int line = 0;
};

struct TextLine {
    size_t firstGlyph = 0, glyphCount = 0;
    float width = 0;
    float height = 0;
    float top = 0;  // from the rectangle's top, growing downwards
};

class TextLayout {
public:
    // Lays `text` out in a box `width` wide (used only when wrapping) and `height` high (used
    // for vertical alignment). Positions are from the box's upper-left corner, y down.
    void Build(std::string_view text, const TextSettings& settings, float width, float height,
               const ITextMeasurer& measurer);

    const std::vector<Glyph>& Glyphs() const { return m_Glyphs; }
    const std::vector<TextLine>& Lines() const { return m_Lines; }
    // Width of the widest line without wrapping, and the height of all lines.
    float PreferredWidth() const { return m_PreferredWidth; }
    float PreferredHeight() const { return m_PreferredHeight; }
    // The text as drawn, tags removed (UTF-8).
    const std::string& Plain() const { return m_Plain; }

    // Decodes UTF-8; a malformed byte becomes U+FFFD and decoding goes on.
    static void DecodeUtf8(std::string_view s, std::vector<std::pair<char32_t, size_t>>& out);

private:
    struct Run {
        char32_t c;
        size_t source;
        float size;
        Color color;
    };
    void Parse(std::string_view text, const TextSettings& s);

    std::vector<std::pair<char32_t, size_t>> m_Decoded;
    std::vector<Run> m_Runs;
    std::vector<Glyph> m_Glyphs;
    std::vector<TextLine> m_Lines;
    std::string m_Plain;
    float m_PreferredWidth = 0, m_PreferredHeight = 0;
};

}  // namespace engine
