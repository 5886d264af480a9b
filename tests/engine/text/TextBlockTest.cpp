// A text block that may shrink: the size its widest line fits at, never below its smallest size,
// and never for a wrapping text or one that fits already (fixed-width measurer: narrow glyphs are
// half the size wide).
#include <gtest/gtest.h>

#include "engine/text/FixedWidthTextMeasurer.h"
#include "engine/text/TextBlock.h"

namespace {

TEST(TextBlock, ShrinksALabelToItsBoxDownToItsSmallestSize) {
    struct Case {
        const char* text;
        float minSize;
        bool wrap;
        float width;  // of the box
        float size;   // of the glyphs laid out
        const char* why;
    };
    const Case cases[] = {
        {"Settings", 14, false, 84, 21, "eight narrow glyphs at 24 are 96 wide: 21 fits"},
        {"Settings", 22, false, 84, 22, "never below the smallest size, even if it does not fit"},
        {"Settings", 0, false, 84, 24, "without a smallest size the text keeps its size"},
        {"Settings", 14, true, 84, 24, "a wrapping text breaks its lines instead"},
        {"设置", 14, false, 84, 24, "a text that fits keeps its size"},
    };
    const engine::FixedWidthTextMeasurer measurer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        engine::TextBlock block;
        block.SetText(c.text);
        block.Settings().fontSize = 24;
        block.Settings().minFontSize = c.minSize;
        block.Settings().wrap = c.wrap;
        const auto& layout = block.Layout({c.width, 64}, {1, 1, 1, 1}, measurer);
        ASSERT_FALSE(layout.Glyphs().empty());
        EXPECT_NEAR(layout.Glyphs().front().size, c.size, 0.01f);
        if (c.size < 24 && c.size > c.minSize) {
            EXPECT_LE(layout.PreferredWidth(), c.width + 0.01f);
        }
    }
}

TEST(TextBlock, GrowsBackWhenTheTextBecomesShorter) {
    const engine::FixedWidthTextMeasurer measurer;
    engine::TextBlock block;
    block.Settings().fontSize = 24;
    block.Settings().minFontSize = 10;
    block.Settings().wrap = false;
    block.SetText("Favourites");
    EXPECT_LT(block.Layout({84, 64}, {1, 1, 1, 1}, measurer).Glyphs().front().size, 24);
    block.SetText("Fav");
    EXPECT_FLOAT_EQ(block.Layout({84, 64}, {1, 1, 1, 1}, measurer).Glyphs().front().size, 24);
}

}  // namespace
