// The CJK font found through fontconfig measures and draws Chinese and Latin glyphs, and a
// fractional size measures as the scaled whole size, so that layout and drawing agree.
#include <gtest/gtest.h>

#include <string>

#include "engine/gl/FontFace.h"
#include "engine/gl/FontLocator.h"

namespace {

std::unique_ptr<engine::FontFace> OpenCjk() {
    auto file = engine::FontLocator::FindCjk();
    if (!file) return nullptr;
    std::string error;
    auto face = engine::FontFace::Open(*file, error);
    EXPECT_TRUE(face) << error;
    return face;
}

TEST(FontLocator, FindsAFontWithChineseGlyphs) {
    const auto f = engine::FontLocator::FindCjk();
    ASSERT_TRUE(f) << "no CJK font installed (fonts-wqy-microhei)";
    EXPECT_NE(f->path.find("wqy"), std::string::npos) << f->path;
    // Debian matches a Latin font for a bare ":lang=zh"; the check for a Chinese glyph catches it.
    const auto latin = engine::FontLocator::Find("DejaVu Sans", U'\u5B8C');
    if (latin) {
        EXPECT_EQ(latin->path.find("DejaVu"), std::string::npos) << latin->path;
    }
}

TEST(FontFace, MeasuresChineseWideAndLatinNarrow) {
    auto face = OpenCjk();
    ASSERT_TRUE(face);
    const float wide = face->Advance(U'完', 32);
    const float narrow = face->Advance(U'i', 32);
    EXPECT_GT(wide, 24);
    EXPECT_LE(wide, 40);
    EXPECT_GT(narrow, 0);
    EXPECT_LT(narrow, wide);
    EXPECT_GE(face->LineHeight(32), 32);
    EXPECT_FLOAT_EQ(face->Advance(U'完', 32.4f), wide * 32.4f / 32)
        << "a fractional size scales the whole one";
    EXPECT_FLOAT_EQ(face->Advance(U'完', 1000), face->Advance(U'完', 256) * 1000 / 256) << "sizes are capped";
}

TEST(FontFace, DrawsInkedGlyphsAndNothingForASpace) {
    auto face = OpenCjk();
    ASSERT_TRUE(face);
    engine::GlyphPicture g;
    ASSERT_TRUE(face->Render(U'鼓', 32, g));
    EXPECT_GT(g.width, 16);
    EXPECT_GT(g.height, 16);
    int inked = 0;
    for (uint8_t a : g.alpha) inked += a > 128;
    EXPECT_GT(inked, 60);
    EXPECT_FALSE(face->Render(U' ', 32, g));
    EXPECT_GT(face->Advance(U' ', 32), 0) << "a space still advances";
}

}  // namespace
