// Outside text for log lines and dialogs: control characters written out, broken UTF-8 shown as
// bytes, and long values cut on a character boundary with the cut marked.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/SafeText.h"

namespace {

TEST(SafeText, EscapesControlsAndBrokenBytes) {
    struct Case {
        std::string in;
        std::string out;
        const char* why;
    };
    const Case cases[] = {
        {"song.dtx", "song.dtx", "plain text stays"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.dtx", "\xE6\x97\xA5\xE6\x9C\xAC.dtx", "valid UTF-8 stays"},
        {"a\nb\rc\td", "a\\nb\\rc\\td", "line breaks and tabs are written out"},
        {"x\x1B[2Jy", "x\\x1b[2Jy", "ESC of a terminal sequence"},
        {std::string("a\0b", 3), "a\\x00b", "NUL"},
        {"del\x7F", "del\\x7f", "DEL"},
        {"c1\xC2\x85", "c1\\u0085", "C1 next line"},
        {"gbk\xC4\xE3", "gbk\\xc4\\xe3", "bytes that are no UTF-8"},
        {"cut\xE6\x97", "cut\\xe6\\x97", "a sequence cut short"},
        {"\xC0\xAF", "\\xc0\\xaf", "an overlong form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::SafeText(c.in), c.out);
    }
}

TEST(SafeText, KeepsLineFeedsWhenAsked) {
    EXPECT_EQ(engine::SafeText("one\ntwo\x1B", {.keepLineFeeds = true}), "one\ntwo\\x1b");
}

TEST(SafeText, CutsLongValuesOnACharacterBoundary) {
    struct Case {
        std::string in;
        size_t maxBytes;
        bool countCut;
        std::string out;
        const char* why;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string ri = "\xE6\x97\xA5";  // three bytes
    const Case cases[] = {
        {"abcdef", 6, false, "abcdef", "exactly the limit is not cut"},
        {"abcdefg", 6, false, "abcdef" + ellipsis, "one byte over"},
        {"abcdefg", 6, true, "abcdef" + ellipsis + " (1 more bytes)", "the cut counted"},
        {"ab" + ri + ri, 6, false, "ab" + ri + ellipsis, "no character is split"},
        {"ab\ncd", 3, false, "ab" + ellipsis, "no escape is split"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::SafeText(c.in, {.maxBytes = c.maxBytes, .countCut = c.countCut}), c.out);
    }
}

}  // namespace
