// The text helpers: UTF-8 and UTF-16 both ways, with broken input replaced rather than passed on.
#include <gtest/gtest.h>

#include "engine/text/TextUtil.h"

TEST(TextUtil, ConvertsBetweenUtf8AndUtf16) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
        const char* why;
    };
    const Case cases[] = {
        {"abc", u"abc", "ASCII"},
        {"歌曲 é", u"歌曲 é", "two- and three-byte forms"},
        {"\xF0\x9F\xA5\x81", u"\U0001F941", "a code point past the BMP becomes a surrogate pair"},
        {"", u"", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(engine::Utf16ToUtf8(c.utf16), c.utf8);
    }
    EXPECT_EQ(engine::Utf8ToUtf16("a\xE6\xAD"), u"a\uFFFD\uFFFD") << "a cut sequence: each byte replaced";
    EXPECT_EQ(engine::Utf8ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(engine::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD") << "an unpaired surrogate";
}
