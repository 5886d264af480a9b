// Text layout: parse (with or without tags), break into lines, align.
#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "engine/text/FixedWidthTextMeasurer.h"

namespace engine {
namespace {

// Turns a string into positioned glyphs in passes over member vectors that each Build clears and
// fills again. Build first calls Parse, which decodes the UTF-8 and resolves tags into runs
// carrying their own size, colour and byte offset. It then measures the runs and cuts them into
// lines, and places glyphs last, because vertical alignment needs the total height. Runs and
// glyphs share one index, line feeds included, so the line breaking can look ahead in the runs
// while it is still adding glyphs.
bool ParseHexColor(std::string_view v, Color& out) {
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    // Alpha starts at 255, so the seven-character form is opaque: "#FF8000" gives 1, about 0.5, 0
    // and 1.
    unsigned vals[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (v.size() - 1) / 2; ++i) {
        unsigned n = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char ch = v[1 + i * 2 + k];
            n <<= 4;
            if (ch >= '0' && ch <= '9')
                n |= static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                n |= static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                n |= static_cast<unsigned>(ch - 'A' + 10);
            else
                return false;
        }
        vals[i] = n;
    }
    out = {vals[0] / 255.0f, vals[1] / 255.0f, vals[2] / 255.0f, vals[3] / 255.0f};
    return true;
}

// The match is exact and case counts: "Red" finds nothing, and Parse then leaves that tag in the
// text as drawn characters. `out` is written only on a match.
bool NamedColor(std::string_view v, Color& out) {
    struct Entry {
        std::string_view name;
        Color c;
    };
    static constexpr Entry kNames[] = {
        {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},      {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},         {"blue", {0, 0, 1, 1}},       {"yellow", {1, 0.92f, 0.016f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}},
    };
    for (const auto& e : kNames) {
        if (e.name == v) {
            out = e.c;
            return true;
        }
    }
    return false;
}

bool IsBreakableWide(char32_t c) { return FixedWidthTextMeasurer::IsWide(c); }

// Marks that close a phrase never begin a line, and brackets that open one never end it.
bool IsClosingMark(char32_t c) {
    static constexpr std::u32string_view kClosing = U"，。、；：？！）」』】〉》〕］｝…‥・～％,.;:?!)]}";
    return kClosing.find(c) != std::u32string_view::npos;
}
bool IsOpeningMark(char32_t c) {
    static constexpr std::u32string_view kOpening = U"（「『【〈《〔［｛([{";
    return kOpening.find(c) != std::u32string_view::npos;
}

void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

TextAnchor TextAnchorFromName(std::string_view name, TextAnchor fallback) {
    // The order must follow TextAnchor, since the index found is cast straight to it.
    static constexpr std::string_view kNames[] = {"upperLeft",  "upperCenter",  "upperRight",
                                                  "middleLeft", "middleCenter", "middleRight",
                                                  "lowerLeft",  "lowerCenter",  "lowerRight"};
    for (int i = 0; i < 9; ++i) {
        if (name == kNames[i]) return static_cast<TextAnchor>(i);
    }
    return fallback;
}

void TextLayout::DecodeUtf8(std::string_view s, std::vector<std::pair<char32_t, size_t>>& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length. A stray continuation byte, or a lead of
        // 0xF8 and above, gives 0 and counts as malformed.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.emplace_back(0xFFFD, i);
            // Only one byte is passed over, so a good character behind a broken lead is still
            // read: C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.emplace_back(c, i);
        i += len;
    }
}

void TextLayout::Parse(std::string_view text, const TextSettings& s) {
    DecodeUtf8(text, m_Decoded);
    m_Runs.clear();
    m_Plain.clear();
    // Open tags as a small stack of sizes and colours.
    Color colors[16];
    float sizes[16];
    int colorDepth = 0, sizeDepth = 0;
    // Slot 0 holds the settings' own values and is never popped. The depth tests against 15 keep
    // pushes inside the 16 slots; a tag nested deeper stays in the text.
    colors[0] = s.color;
    sizes[0] = s.fontSize;
    for (size_t i = 0; i < m_Decoded.size(); ++i) {
        const auto [c, src] = m_Decoded[i];
        if (s.richText && c == U'<') {
            // Tags are short; looking no further keeps a text full of '<' from taking quadratic time.
            constexpr size_t kLongestTag = 32;
            const size_t found = text.substr(src, kLongestTag).find('>');
            const size_t close = found == std::string_view::npos ? found : src + found;
            if (close != std::string_view::npos) {
                const std::string_view tag = text.substr(src + 1, close - src - 1);
                // Stays false for an unknown tag, a bad value or a closing tag with nothing open.
                // The "<" is then pushed like any other character, so "a < b > c" is drawn whole
                // even with rich text on.
                bool used = false;
                if (tag.rfind("color=", 0) == 0 && colorDepth < 15) {
                    Color col;
                    const std::string_view v = tag.substr(6);
                    if (ParseHexColor(v, col) || NamedColor(v, col)) {
                        colors[++colorDepth] = col;
                        used = true;
                    }
                } else if (tag == "/color" && colorDepth > 0) {
                    --colorDepth;
                    used = true;
                } else if (tag.rfind("size=", 0) == 0 && sizeDepth < 15) {
                    const std::string v(tag.substr(5));
                    char* end = nullptr;
                    const float n = std::strtof(v.c_str(), &end);
                    // The number must reach the terminator, so "20px" is refused. The range test
                    // also turns away an empty value, which reads as 0, as well as NaN and
                    // infinity.
                    if (end && *end == '\0' && n > 0 && n < 1000) {
                        sizes[++sizeDepth] = n;
                        used = true;
                    }
                } else if (tag == "/size" && sizeDepth > 0) {
                    --sizeDepth;
                    used = true;
                }
                // Moves i to the last character of the tag, the ">" itself; the loop's own step
                // then goes past it.
                if (used) {
                    while (i + 1 < m_Decoded.size() && m_Decoded[i + 1].second <= close) ++i;
                    continue;
                }
            }
        }
        m_Runs.push_back({c, src, sizes[sizeDepth], colors[colorDepth]});
        AppendUtf8(m_Plain, c);
    }
}

void TextLayout::Build(std::string_view text, const TextSettings& s, float width, float height,
                       const ITextMeasurer& measurer) {
    Parse(text, s);
    m_Glyphs.clear();
    m_Lines.clear();
    m_PreferredWidth = 0;
    // Preferred width: the widest hard line.
    float lineW = 0;
    // Spaces at line ends count here and wrapping is ignored, so this can be wider than every line
    // width set below.
    for (const Run& r : m_Runs) {
        if (r.c == U'\n') {
            m_PreferredWidth = std::max(m_PreferredWidth, lineW);
            lineW = 0;
        } else {
            lineW += measurer.Advance(r.c, s.font, r.size);
        }
    }
    m_PreferredWidth = std::max(m_PreferredWidth, lineW);

    // Break into lines.
    size_t lineStart = 0;
    float x = 0;                  // width of the current line, this glyph included
    size_t lastBreak = SIZE_MAX;  // glyph index after which a line may end
    // A line may end before run `p` (0 < p < count).
    auto mayBreakBefore = [&](size_t p) {
        // The end of the text is let through first, so the loop can ask about i + 1 on the last
        // run without reading past it.
        return p >= m_Runs.size() || (!IsClosingMark(m_Runs[p].c) && !IsOpeningMark(m_Runs[p - 1].c));
    };
    // Lines are ranges laid end to end, each starting where the one before stopped. The break
    // point is forgotten because it belonged to the closed line.
    auto endLine = [&](size_t end) {
        TextLine line;
        line.firstGlyph = lineStart;
        line.glyphCount = end - lineStart;
        m_Lines.push_back(line);
        lineStart = end;
        lastBreak = SIZE_MAX;
    };
    for (size_t i = 0; i < m_Runs.size(); ++i) {
        const Run& r = m_Runs[i];
        Glyph g;
        g.codePoint = r.c;
        g.sourceIndex = r.source;
        g.size = r.size;
        g.color = r.color;
        g.advance = measurer.Advance(r.c, s.font, r.size);
        m_Glyphs.push_back(g);
        if (r.c == U'\n') {
            endLine(i + 1);
            x = 0;
            continue;
        }
        x += g.advance;
        // Asking for i > lineStart leaves at least one glyph on each line, so a box narrower than
        // a glyph cannot stall the loop. The small margin absorbs rounding in the summed advances.
        const bool over = s.wrap && width > 0 && x > width + 1e-4f && i > lineStart;
        // A space past the edge starts no new line; it hangs there and is taken off the width
        // later.
        if (over && r.c != U' ') {
            size_t end = i;
            // Cut inside a run of wide characters: a closing mark takes the character before it along.
            if (!mayBreakBefore(end) && end - 1 > lineStart) --end;
            // The last break point wins over a cut in mid-word. With advances of 10 and a width of
            // 50, "abc defg" runs over at "e" (60): the line ends after the space, at glyph 4, and
            // x restarts at 20 for "de".
            endLine(lastBreak != SIZE_MAX && lastBreak > lineStart ? lastBreak : end);
            // Only the word carried over to the new line counts there.
            x = 0;
            for (size_t k = lineStart; k <= i; ++k) x += m_Glyphs[k].advance;
        }
        const bool wideEdge =
            IsBreakableWide(r.c) || (i + 1 < m_Runs.size() && IsBreakableWide(m_Runs[i + 1].c));
        // Noted after the overflow test, so a break behind this glyph serves only the glyphs that
        // follow. Either neighbour being wide is enough, which lets a line end between a Latin
        // word and a wide character.
        if ((r.c == U' ' || wideEdge) && mayBreakBefore(i + 1)) lastBreak = i + 1;
    }
    // Closes the last line and gives an empty text one line without glyphs. A text that ends in a
    // line feed gets no further line after it.
    if (lineStart < m_Glyphs.size() || m_Lines.empty()) endLine(m_Glyphs.size());

    // Place lines: line height from the largest glyph on it.
    float top = 0;
    for (size_t li = 0; li < m_Lines.size(); ++li) {
        TextLine& line = m_Lines[li];
        float w = 0, maxSize = 0;
        for (size_t k = line.firstGlyph; k < line.firstGlyph + line.glyphCount; ++k) {
            const Glyph& g = m_Glyphs[k];
            if (g.codePoint == U'\n') continue;
            // Trailing spaces of a wrapped line do not count.
            w += g.advance;
            maxSize = std::max(maxSize, g.size);
        }
        // The walk back steps over the line feed too, so that the spaces before it are taken off;
        // the line feed's own advance was never added.
        size_t k = line.firstGlyph + line.glyphCount;
        while (k > line.firstGlyph &&
               (m_Glyphs[k - 1].codePoint == U' ' || m_Glyphs[k - 1].codePoint == U'\n')) {
            if (m_Glyphs[k - 1].codePoint == U' ') w -= m_Glyphs[k - 1].advance;
            --k;
        }
        // A line without glyphs, or with nothing but its line feed, takes the settings' size, so
        // blank lines keep their height.
        if (maxSize == 0) maxSize = s.fontSize;
        line.width = w;
        // Spacing stretches the distance above a line, and the first line has none. With a line
        // height of 20 and a spacing of 1.5 the tops are 0 and 30, and the total is 50.
        line.height = measurer.LineHeight(s.font, maxSize) * (li == 0 ? 1.0f : s.lineSpacing);
        top += line.height;
        line.top = top - measurer.LineHeight(s.font, maxSize);
    }
    m_PreferredHeight = top;

    // The anchors run left, centre, right within upper, middle, lower: MiddleRight is 5, so column
    // 2 and row 1.
    const int col = static_cast<int>(s.alignment) % 3;
    const int row = static_cast<int>(s.alignment) / 3;
    // In a box 100 high, a text 40 high starts at 0, 30 or 60. A text taller than the box gets a
    // negative offset unless it is upper-aligned.
    const float yOffset = row == 0 ? 0 : row == 1 ? (height - top) * 0.5f : height - top;
    const float boxW = s.wrap && width > 0 ? width : std::max(width, 0.0f);
    for (size_t li = 0; li < m_Lines.size(); ++li) {
        const TextLine& line = m_Lines[li];
        const float xOffset = col == 0 ? 0 : col == 1 ? (boxW - line.width) * 0.5f : boxW - line.width;
        float gx = xOffset;
        for (size_t k = line.firstGlyph; k < line.firstGlyph + line.glyphCount; ++k) {
            Glyph& g = m_Glyphs[k];
            g.line = static_cast<int>(li);
            g.position = {gx, line.top + yOffset};
            gx += g.advance;
        }
    }
}

}  // namespace engine
