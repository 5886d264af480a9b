// The "{0}" formatter of language texts: placeholders, fixed decimals, escaped braces, and
// placeholders that have no argument or do not parse, which stay as they are.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/text/TextFormat.h"

TEST(TextFormat, ReplacesPlaceholdersAndKeepsTheRest) {
    using Args = std::vector<engine::FormatArg>;
    struct Case {
        const char* pattern;
        Args args;
        const char* out;
        const char* why;
    };
    const Case cases[] = {
        {"{0} of {1}", {3, "five"}, "3 of five", "in order"},
        {"{1}{0}{1}", {"a", "b"}, "bab", "any order, repeated"},
        {"Size {0:F1}M", {3.14159}, "Size 3.1M", "fixed decimals"},
        {"{0:F2}|{0:F0}|{0:F}", {2.675}, "2.67|3|2.67", "F alone means two decimals"},
        {"{0:F2}", {7}, "7.00", "an integer with decimals"},
        {"{0:F1}", {"text"}, "text", "a text ignores the decimals"},
        {"{0}|{1}|{2}", {2.5, 3.0, -4}, "2.5|3|-4", "numbers without a format"},
        {"{0}|{1}", {0.1f, 1.1f}, "0.1|1.1", "a float shows its own digits, not a double's"},
        {"{{0}} {0}", {5}, "{0} 5", "doubled braces are braces"},
        {"{{{0}}}", {5}, "{5}", "escapes around a placeholder"},
        {"{0}", {"{1}"}, "{1}", "an argument is not scanned again"},
        {"{2} {0}", {"a"}, "{2} a", "an index without an argument is kept"},
        {"{} {x} {-1} {0 } {0:F1", {"a"}, "{} {x} {-1} {0 } {0:F1", "what does not parse is kept"},
        {"{99999999999999999999999}", {"a"}, "{99999999999999999999999}", "a huge index is kept"},
        {"a}b{ and }", {}, "a}b{ and }", "lone braces are kept"},
        {"100%s %d {}", {}, "100%s %d {}", "nothing printf-like happens"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::Format(c.pattern, c.args), c.out);
    }
}

TEST(TextFormat, FormatTextTakesTheUsualArgumentTypes) {
    const std::string owned = "song";
    const std::vector<int> items(12);
    const long long big = 5'000'000'000LL;
    EXPECT_EQ(engine::FormatText("{0} {1} {2} {3} {4} {5}", owned, std::string_view("view"), "literal",
                                 items.size(), big, 2u),
              "song view literal 12 5000000000 2");
    EXPECT_EQ(engine::FormatText("{0:F2}x", 2.5f), "2.50x");
}
