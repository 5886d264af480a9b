// The bad-word filter: separator-tolerant matching, its folding of first characters only,
// rebuilding the word list at every call, and the shipped list.
#include <gtest/gtest.h>

#include <string>

#include "core/FilterHelper.h"
#include "support/TestApp.h"

namespace {

// Gives each test its own data folder, so that a test can write and rewrite the word list that the
// filter then looks up by its resource name without the extension.
class FilterHelperTest : public ::testing::Test {
protected:
    FilterHelperTest() : m_App(Options()) {}

    testsupport::TestAppOptions Options() {
        testsupport::TestAppOptions options;
        options.dataFolder = m_Data.Path();
        return options;
    }
    void WriteList(std::string_view words) { testsupport::WriteFile(m_Data / "Txt/badwords.txt", words); }

    // The text has to be set before Filter is called, since Filter works on the stored text. The
    // mask is one code point and replaces one character, not one byte.
    static std::string Run(FilterHelper& filter, const std::string& text) {
        filter.SetSourctText(text);
        return filter.Filter(U'*');
    }

    // Must be declared before the application: members are built in this order, and Options reads
    // the folder's path while the application is being constructed.
    testsupport::TempDir m_Data;
    testsupport::TestApp m_App;
};

TEST_F(FilterHelperTest, MasksListedWords) {
    struct Case {
        const char* words;
        const char* text;
        const char* result;
        const char* why;
    };
    // In the first row the match starts at a, passes over the dash and ends at b, so three
    // characters are masked. Some literals are split after a hex escape because the letter b is
    // itself a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {"ab", "xa-by", "x***y", "a separator inside a word is masked with it"},
        {"ab", "x-ab-y", "x-**-y", "separators around a word stay"},
        {"abc", "zab", "z**", "a word whose start runs to the end of the text counts"},
        {"abc", "za", "za", "the first character alone at the end does not"},
        {"abc", "zab-", "z***", "nor do trailing separators stop a started match"},
        {"ab", "aB", "aB", "characters after the first are compared as they stand"},
        {"ab", "Ab", "**", "the first character is folded"},
        {"AB", "Ab", "**", "listed words are folded"},
        {"ab",
         "\xEF\xBC\xA1"
         "b",
         "**", "a full-width first character is folded"},
        {"ab", "\xEF\xBD\x81\xEF\xBD\x82", "\xEF\xBD\x81\xEF\xBD\x82", "a full-width later character is not"},
        {"z", "zaz z", "*a* *", "a one-character word masks each occurrence"},
        {"坏蛋", "你是坏-蛋吗", "你是***吗", "a CJK word with a separator"},
        {"坏蛋", "坏人", "坏人", "a CJK first character alone is no match"},
        {"ab\nabc", "abc", "**c",
         "the shorter word is tried first; the longer one then from its last character"},
        {" ab \r\n\r\n", "ab", "**", "list lines are trimmed and blank ones ignored"},
        {"ab",
         "a\xF0\x9F\x98\x80"
         "b",
         "***", "a character above U+FFFF is one separator"},
        {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80x",
         "a word starting above U+FFFF has no slot"},
        {"ab",
         "\xEF\xBF\xBF"
         "ab",
         "\xEF\xBF\xBF**", "U+FFFF in the text has no slot"},
        {"ab",
         "\xFF"
         "ab\xC3",
         "\xFF**\xC3", "bytes that are not UTF-8 pass through"},
        {"ab", "", "", "an empty text"},
        {"", "ab", "ab", "an empty list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The list is written before the filter runs, and each row gets a new filter, so no row
        // depends on the one before.
        WriteList(c.words);
        FilterHelper filter("Txt/badwords");
        EXPECT_EQ(Run(filter, c.text), c.result);
    }
}

// A filter that has already run must give the same answer as a new one: no match half done in the
// first text may carry over into the second.
TEST_F(FilterHelperTest, EveryCallRebuildsTheListAndKeepsNothingElse) {
    WriteList("ab\nz");
    FilterHelper reused("Txt/badwords");
    EXPECT_EQ(Run(reused, "xa-by"), "x***y");
    // The z is masked as a word of its own and the ab next to it as another, which gives three
    // stars in a row; the space stays.
    EXPECT_EQ(Run(reused, "zab ab"), "*** **");
    FilterHelper fresh("Txt/badwords");
    EXPECT_EQ(Run(fresh, "zab ab"), "*** **");

    // The file changes while the filter object lives on. The next call has to pick up cd and
    // forget both ab and z.
    WriteList("cd");
    EXPECT_EQ(Run(reused, "ab cd z"), "ab ** z") << "words no longer listed are gone";
}

TEST_F(FilterHelperTest, WithoutAListNothingIsMasked) {
    FilterHelper none;
    EXPECT_EQ(Run(none, "ab"), "ab");
    // Checked before the second filter is used, because that one does log. A filter without a list
    // name is a normal case and stays silent, while a name that cannot be found gives a warning;
    // both leave the text unchanged.
    EXPECT_TRUE(m_App.LogCapture().Lines().empty());

    FilterHelper missing("Txt/missing");
    EXPECT_EQ(Run(missing, "ab"), "ab");
    EXPECT_TRUE(m_App.LogCapture().Contains(engine::LogType::Warning,
                                            "FilterHelper: word list not found: Txt/missing"));
}

TEST(FilterHelper, ToDBCFoldsFullWidthAndCase) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Full-width forms lie 0xFEE0 above their ASCII partners: U+FF21 becomes U+0041, which is then
    // lowered to a. The multiplication sign sits among the accented capitals but has no lower
    // case, so it must come out unchanged.
    const Case cases[] = {
        {"\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBC\x91\xE3\x80\x80!", "ab1 !"},  // ＡｂＱ１, ideographic space
        {"\xEF\xBD\x9E\xEF\xBD\x9F", "~\xEF\xBD\x9F"},                   // U+FF5E folds, U+FF5F does not
        {"ÀÖØÞ×ŸĀĲΣЖЁ", "àöøþ×ÿāĳσжё"},
        {"中文Abc", "中文abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(FilterHelper::ToDBC(std::string(c.in)), c.out) << c.in;
}

TEST(FilterHelper, ShippedListMasksItsWords) {
    testsupport::TestApp app;
    FilterHelper filter("Txt/badwords");
    filter.SetSourctText("你这个笨蛋");
    EXPECT_EQ(filter.Filter(U'*'), "你这个**");
    filter.SetSourctText("Stupid-Player");
    // The capital S matches through the folding of the first character. The dash follows the
    // finished word and is therefore kept, unlike one inside a word.
    EXPECT_EQ(filter.Filter(U'*'), "******-Player");
    filter.SetSourctText("DrumHero");
    EXPECT_EQ(filter.Filter(U'*'), "DrumHero");
    // A shipped list that could not be found would have left a warning here.
    EXPECT_TRUE(app.LogCapture().Lines().empty());
}

}  // namespace
