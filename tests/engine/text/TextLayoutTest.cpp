// Text layout with the fixed-width measurer (size 10: narrow glyphs 5 wide, wide ones 10, lines 10
// high): breaking at spaces and between wide characters, hard line ends, alignment, line spacing,
// CJK marks kept off the line edges, the rich-text subset only when a text turns it on, and broken UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/FixedWidthTextMeasurer.h"
#include "engine/text/TextLayout.h"

namespace {

using engine::TextAnchor;
using engine::TextLayout;
using engine::TextSettings;

const engine::FixedWidthTextMeasurer kMeasurer;

TextSettings Plain(float size = 10) {
    TextSettings s;
    s.fontSize = size;
    return s;
}

// Each line's characters without the spaces and line ends it closes with.
std::vector<std::u32string> Lines(const TextLayout& l) {
    std::vector<std::u32string> out;
    for (const auto& line : l.Lines()) {
        std::u32string t;
        for (size_t k = line.firstGlyph; k < line.firstGlyph + line.glyphCount; ++k)
            t += l.Glyphs()[k].codePoint;
        while (!t.empty() && (t.back() == U' ' || t.back() == U'\n')) t.pop_back();
        out.push_back(t);
    }
    return out;
}

TEST(TextLayout, BreaksLinesWhereTheyMay) {
    struct Case {
        const char* text;
        float width;
        bool wrap;
        std::vector<std::u32string> lines;
        const char* why;
    };
    const Case cases[] = {
        {"aa bb cc", 25, true, {U"aa bb", U"cc"}, "at the last space that fits"},
        {"aa bb cc", 24.9f, true, {U"aa", U"bb", U"cc"}, "a word that does not fit goes down"},
        {"aaaaaaa", 20, true, {U"aaaa", U"aaa"}, "a word longer than the line is cut"},
        {"中文字符", 25, true, {U"中文", U"字符"}, "between wide characters"},
        {"中文。字", 25, true, {U"中", U"文。", U"字"}, "a closing mark never starts a line"},
        {"中（文字", 25, true, {U"中", U"（文", U"字"}, "an opening bracket never ends one"},
        {"中文,ab", 25, true, {U"中", U"文,ab"}, "nor does a Latin comma start one"},
        {"a\nb", 100, true, {U"a", U"b"}, "a line end always breaks"},
        {"aa bb cc", 10, false, {U"aa bb cc"}, "no wrapping: one line"},
        {"", 10, true, {U""}, "an empty text is one empty line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TextLayout l;
        TextSettings s = Plain();
        s.wrap = c.wrap;
        l.Build(c.text, s, c.width, 100, kMeasurer);
        EXPECT_EQ(Lines(l), c.lines);
    }
}

TEST(TextLayout, AlignsInItsBoxAndSpacesItsLines) {
    struct Case {
        TextAnchor alignment;
        glm::vec2 first;  // the first glyph's place from the box's upper left, y down
    };
    // "ab" is 10 wide and 10 high in a box of 100 by 50.
    const Case cases[] = {
        {TextAnchor::UpperLeft, {0, 0}},     {TextAnchor::MiddleCenter, {45, 20}},
        {TextAnchor::LowerRight, {90, 40}},  {TextAnchor::UpperCenter, {45, 0}},
        {TextAnchor::MiddleRight, {90, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        TextLayout l;
        TextSettings s = Plain();
        s.alignment = c.alignment;
        l.Build("ab", s, 100, 50, kMeasurer);
        EXPECT_EQ(l.Glyphs()[0].position, c.first);
    }
    TextLayout l;
    TextSettings s = Plain();
    s.lineSpacing = 1.5f;
    l.Build("one\ntwo three\nfour", s, 0, 0, kMeasurer);
    EXPECT_EQ(l.PreferredHeight(), 10 + 15 + 15) << "spacing between lines, not above the first";
    EXPECT_EQ(l.PreferredWidth(), 45) << "the widest line";
    EXPECT_EQ(l.Lines()[2].top, 30);
}

TEST(TextLayout, ReadsTagsOnlyWhenRichTextIsOn) {
    TextLayout l;
    TextSettings s = Plain();
    s.color = {1, 1, 1, 1};
    l.Build("<color=#FF0000>r</color>g", s, 0, 0, kMeasurer);
    EXPECT_EQ(l.Plain(), "<color=#FF0000>r</color>g") << "outside texts draw their brackets as they are";

    s.richText = true;
    l.Build("<color=#FF0000>r</color>g", s, 0, 0, kMeasurer);
    EXPECT_EQ(l.Plain(), "rg");
    EXPECT_EQ(l.Glyphs()[0].color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(l.Glyphs()[1].color, s.color);

    l.Build("<size=20>A</size>b", s, 0, 0, kMeasurer);
    EXPECT_EQ(l.Plain(), "Ab");
    EXPECT_EQ(l.Glyphs()[0].advance, 10);
    EXPECT_EQ(l.Glyphs()[1].advance, 5);
    EXPECT_EQ(l.PreferredHeight(), 20) << "the line as high as its largest glyph";

    struct Case {
        const char* text;
        const char* plain;
    };
    for (const Case& c :
         {Case{"<color=zzz>x", "<color=zzz>x"}, Case{"<b>x</b>", "<b>x</b>"}, Case{"</color>x", "</color>x"},
          Case{"<size=0>x", "<size=0>x"}, Case{"a<b", "a<b"}}) {
        SCOPED_TRACE(c.text);
        l.Build(c.text, s, 0, 0, kMeasurer);
        EXPECT_EQ(l.Plain(), c.plain) << "what is not a known tag stays text";
    }
}

TEST(TextLayout, BrokenUtf8BecomesReplacementCharacters) {
    TextLayout l;
    l.Build(
        "a\xff"
        "b\xe4\xb8",
        Plain(), 0, 0, kMeasurer);
    std::u32string cps;
    for (const auto& g : l.Glyphs()) cps += g.codePoint;
    EXPECT_EQ(cps, U"a\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(l.Glyphs()[2].sourceIndex, 2u) << "glyphs keep their byte offsets";
}

}  // namespace
