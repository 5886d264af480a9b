// The language tables: reading the table file, lookups and their warnings, switching the language
// with bound texts and toggles, and the shipped table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/CSV.h"
#include "core/Language.h"
#include "core/LanguageUIText.h"
#include "core/SelectLanguageToggle.h"
#include "support/TestApp.h"

namespace {

using engine::LogType;

// Adds up the comparison results, each counting as 0 or 1. Other kinds of log lines do not disturb
// the tests that expect an exact number of warnings.
int CountWarnings(testsupport::TestApp& app) {
    int n = 0;
    for (const auto& line : app.LogCapture().Lines()) n += line.type == LogType::Warning;
    return n;
}

// The CSV reader is one shared instance that keeps the rows of earlier loads. It is reset around
// each test, so that the row counts do not depend on which tests ran before.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { CSV::Reset(); }
    void TearDown() override { CSV::Reset(); }

    // A runtime whose data folder holds only Txt/Language.txt with this text.
    std::unique_ptr<testsupport::TestApp> MakeApp(std::string_view table) {
        // The file has to exist before a Language component is added, because adding it is what
        // loads the table.
        testsupport::WriteFile(m_Data / "Txt/Language.txt", table);
        testsupport::TestAppOptions options;
        options.dataFolder = m_Data.Path();
        return std::make_unique<testsupport::TestApp>(options);
    }

    // The dictionaries are filled by the time AddComponent returns; the tests read them without
    // running a frame. The runtime owns the component, so the reference is good only while the
    // application lives.
    static Language& AddLanguage(testsupport::TestApp& app) {
        auto& go = app.Runtime().CreateObject("Language");
        go.DontDestroyOnLoad();
        return go.AddComponent<Language>();
    }

    testsupport::TempDir m_Data;
};

// Nine lines, of which two are comments and two are blank, which leaves five rows. The others
// cover an extra field, a Windows line end and a missing final newline.
constexpr const char* kTable =
    "// key,Chinese,English\n"
    "  // a comment, with commas, and more\n"
    "   \n"
    "\n"
    "Tips,提示,Tip\n"
    "TwoLines,第一行\\n第二行,first\\nsecond\n"
    "Extra,中,En,ignored\n"
    "Crlf,中文,English\r\n"
    "Last,最后,last";

TEST_F(LanguageTest, ReadsRowsIntoBothTablesAndSkipsCommentsAndBlankLines) {
    auto app = MakeApp(kTable);
    Language& lang = AddLanguage(*app);

    EXPECT_EQ(Language::Instance(), &lang);
    // The sizes are checked before the lookups, because the index operator adds a key that is not
    // there and would hide a missing row.
    EXPECT_EQ(lang.ChineseDictionary.size(), 5u);
    EXPECT_EQ(lang.EnglishDictionary.size(), 5u);
    EXPECT_EQ(lang.ChineseDictionary["Tips"], "提示");
    EXPECT_EQ(lang.EnglishDictionary["Tips"], "Tip");
    EXPECT_EQ(lang.EnglishDictionary["Extra"], "En") << "fields after the third are ignored";
    EXPECT_EQ(lang.EnglishDictionary["Crlf"], "English") << "one trailing carriage return is dropped";
    EXPECT_EQ(lang.EnglishDictionary["Last"], "last") << "a last line without a newline";
    EXPECT_EQ(CountWarnings(*app), 0);

    // Get turns backslash-n into a line break; the table keeps it as written.
    EXPECT_EQ(Language::Get("TwoLines"), "第一行\n第二行");
    // This lookup returns the table's text as it stands, with backslash and n as two characters;
    // the conversion belongs to Get alone.
    EXPECT_EQ(lang.GetLanguageText("TwoLines", ""), "第一行\\n第二行");
    // Setting the field is enough for the following lookups: the language is read at each call and
    // not remembered from the load.
    lang.currentLanguage = LANGUAGE::English;
    EXPECT_EQ(Language::Get("TwoLines"), "first\nsecond");
    EXPECT_EQ(Language::Get("Tips"), "Tip");
}

TEST_F(LanguageTest, MissingKeyGivesEmptyTextAndTheWarningOfItsLanguage) {
    auto app = MakeApp(kTable);
    Language& lang = AddLanguage(*app);
    // Put in by hand because a row of the file always fills both tables, so it cannot produce a
    // key that only one language has.
    lang.ChineseDictionary["OnlyCN"] = "仅中文";
    lang.EnglishDictionary["OnlyEN"] = "English only";

    struct Case {
        LANGUAGE language;
        const char* key;
        const char* objName;
        const char* warning;
        const char* why;
    };
    const Case cases[] = {
        {LANGUAGE::English, "OnlyCN", "Panel",
         "EN \xEF\xBC\x9A"
         "OnlyCN",
         "no fall-back to Chinese; full-width colon"},
        {LANGUAGE::Chinese, "OnlyEN", "", "CN : OnlyEN gameObject : ", "no fall-back to English"},
        {LANGUAGE::Chinese, "Nope", "Panel", "CN : Nope gameObject : Panel",
         "the object's name is in the warning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Cleared for each row, so that the count of one below covers this lookup and nothing
        // before it.
        app->LogCapture().Clear();
        lang.currentLanguage = c.language;
        EXPECT_EQ(lang.GetLanguageText(c.key, c.objName), "");
        EXPECT_TRUE(app->LogCapture().Contains(LogType::Warning, c.warning));
        EXPECT_EQ(CountWarnings(*app), 1);
    }
    // Get goes the same way for a missing key: an empty text, not the key and not the Chinese
    // text.
    lang.currentLanguage = LANGUAGE::English;
    EXPECT_EQ(Language::Get("OnlyCN"), "");
}

TEST_F(LanguageTest, SwitchingStoresThePreferenceAndRefreshesShownAndHiddenTexts) {
    auto app = MakeApp(kTable);
    Language& lang = AddLanguage(*app);

    auto& shownObj = app->Runtime().CreateObject("Home");
    auto& shown = shownObj.AddComponent<LanguageUIText>("TwoLines", "layout");
    std::vector<std::string> drawn;
    // Attached before the first frame, so that the text set at the start is recorded as well as
    // the later switch.
    shown.onTextChanged = [&](const std::string& t) { drawn.push_back(t); };
    auto& hiddenObj = app->Runtime().CreateObject("Settings");
    // Deactivated before the component is added; on an active object the text would start in the
    // next frame and lose its layout text.
    hiddenObj.SetActive(false);
    auto& hidden = hiddenObj.AddComponent<LanguageUIText>("Tips", "layout");
    // Sits on the object named Home, which is the name the warning has to carry.
    auto& missing = shownObj.AddComponent<LanguageUIText>("NoSuchKey", "layout");
    auto& goneObj = app->Runtime().CreateObject("Gone");
    goneObj.AddComponent<LanguageUIText>("Tips");

    app->Step(0.01);  // Start of the shown texts
    EXPECT_EQ(shown.text, "第一行\n第二行");
    EXPECT_EQ(hidden.text, "layout") << "a hidden text has not started";
    EXPECT_EQ(missing.text, "layout") << "a key without text keeps the layout text";
    EXPECT_TRUE(app->LogCapture().Contains(LogType::Warning, "CN : NoSuchKey gameObject : Home"));

    app->Runtime().Destroy(goneObj);  // a destroyed text is no longer refreshed
    // No frame is run after this call: storing the preference and refreshing the texts both happen
    // before it returns.
    lang.SetCurrentLanguageValue(LANGUAGE::English);
    EXPECT_EQ(lang.currentLanguage, LANGUAGE::English);
    // The default of -1 tells a value that was never stored from a stored 0, which stands for
    // English.
    EXPECT_EQ(app->Runtime().Prefs().GetInt("IsChinese", -1), 0);
    EXPECT_EQ(shown.text, "first\nsecond");
    // The hidden text has never started and its object is still inactive, yet the switch reaches
    // it. Without that it would show the old language when its screen opens.
    EXPECT_EQ(hidden.text, "Tip");
    EXPECT_EQ(missing.text, "layout");
    // Two entries: one from the start and one from the switch. A refresh that ran twice would show
    // up here as a repeated text.
    EXPECT_EQ(drawn, (std::vector<std::string>{"第一行\n第二行", "first\nsecond"}));

    lang.SetCurrentLanguageValue(LANGUAGE::Chinese);
    EXPECT_EQ(app->Runtime().Prefs().GetInt("IsChinese", -1), 1);
    EXPECT_EQ(hidden.text, "提示");
}

// Turning one toggle on usually turns the other off, so both handlers can be called for one
// choice. Only the one with true may act, or the second call would undo the first.
TEST_F(LanguageTest, TogglesSwitchWhenTurnedOnOnly) {
    auto app = MakeApp(kTable);
    Language& lang = AddLanguage(*app);
    auto& go = app->Runtime().CreateObject("LanguagePanel");
    auto& toggles = go.AddComponent<SelectLanguageToggle>();
    toggles.Chinese_Toggle = true;
    toggles.English_Toggle = false;

    // The handlers are called directly, with the new state of the toggle as their argument.
    toggles.OnEnglishToggle(true);
    EXPECT_EQ(lang.currentLanguage, LANGUAGE::English);
    EXPECT_EQ(app->Runtime().Prefs().GetInt("IsChinese", -1), 0);
    EXPECT_TRUE(app->LogCapture().Contains(LogType::Log, "SetLanguage :English"));

    toggles.OnChineseToggle(false);  // turning off does nothing
    EXPECT_EQ(lang.currentLanguage, LANGUAGE::English);

    toggles.OnChineseToggle(true);
    EXPECT_EQ(lang.currentLanguage, LANGUAGE::Chinese);
    EXPECT_TRUE(app->LogCapture().Contains(LogType::Log, "SetLanguage :Chinese"));

    toggles.English_Toggle.reset();  // a layout without the English toggle
    // With the toggle absent the call is ignored even though it says on: the language stays
    // Chinese, as the step before left it.
    toggles.OnEnglishToggle(true);
    EXPECT_EQ(lang.currentLanguage, LANGUAGE::Chinese);
}

// X has one field and B two, so both are skipped with a warning. A comes twice: the second row
// replaces both of its texts and gives the third warning. C has three fields, two of them empty,
// and counts as a row.
TEST_F(LanguageTest, ShortRowsAreSkippedAndALaterDuplicateWins) {
    auto app = MakeApp("A,甲,Alpha\nX\nB,乙\nA,丙,Again\nC,,\n");
    Language& lang = AddLanguage(*app);

    EXPECT_EQ(lang.ChineseDictionary["A"], "丙");
    EXPECT_EQ(lang.EnglishDictionary["A"], "Again");
    // Asked with contains, since the index operator would create the very key whose absence is
    // checked.
    EXPECT_FALSE(lang.ChineseDictionary.contains("X"));
    EXPECT_FALSE(lang.EnglishDictionary.contains("B"));
    EXPECT_TRUE(lang.EnglishDictionary.contains("C")) << "empty texts still make a row";
    EXPECT_TRUE(
        app->LogCapture().Contains(LogType::Warning, "Language: row with fewer than 3 fields skipped: X"));
    EXPECT_TRUE(
        app->LogCapture().Contains(LogType::Warning, "Language: row with fewer than 3 fields skipped: B,乙"));
    EXPECT_TRUE(
        app->LogCapture().Contains(LogType::Warning, "Language: duplicate key, the later row wins: A"));
    EXPECT_EQ(CountWarnings(*app), 3);
}

// The reader collects rows over several loads, here 5 and then 5 more. The second component must
// start at its own first row; if it read all ten, each key would come twice and give a duplicate
// warning.
TEST_F(LanguageTest, ASecondLoadReadsOnlyItsOwnRows) {
    auto app = MakeApp(kTable);
    AddLanguage(*app);
    Language& second = AddLanguage(*app);
    EXPECT_EQ(Language::Instance(), &second);
    EXPECT_EQ(CSV::GetInstancce().m_ArrayData.size(), 10u) << "the reader keeps the rows of both loads";
    EXPECT_EQ(second.ChineseDictionary.size(), 5u);
    EXPECT_EQ(CountWarnings(*app), 0) << "no duplicate-key warnings from the first load's rows";
}

TEST_F(LanguageTest, MissingResourceLeavesTheTablesEmpty) {
    // Builds the application directly because MakeApp would write a table; the data folder is left
    // empty here.
    testsupport::TestAppOptions options;
    options.dataFolder = m_Data.Path();
    testsupport::TestApp app(options);
    Language& lang = AddLanguage(app);
    EXPECT_TRUE(lang.ChineseDictionary.empty());
    EXPECT_TRUE(lang.EnglishDictionary.empty());
    EXPECT_EQ(Language::Get("Tips"), "");
}

TEST_F(LanguageTest, ShippedTableLoadsCleanlyAndHoldsTheCoreKeys) {
    // Without options the application uses the shipped data instead of the temporary folder.
    testsupport::TestApp app;
    Language& lang = AddLanguage(app);
    EXPECT_EQ(CountWarnings(app), 0);

    const std::string text =
        testsupport::ReadFile(std::filesystem::path(CHIPFALL_DATA_DIR) / "Txt/Language.txt");
    // Parses the file a second time, apart from the loaded component. The dictionaries hold a
    // repeated key once while the rows hold it twice, so comparing the two sizes reveals
    // duplicates.
    const auto rows = CSV::ParseRows(text);
    // Stops here on an empty result, as the loop below would pass without checking anything.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.size(), lang.ChineseDictionary.size()) << "no duplicate keys";
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        // Exactly three, not at least three: an unintended comma inside a text would make a fourth
        // field, and the loader would cut the text there without a warning.
        EXPECT_EQ(row.size(), 3u);
        for (const auto& field : row) EXPECT_FALSE(field.empty());
    }
    for (const char* key : {"Tips", "ConnectingTips", "LogFile", "TimeZoneErrTitle", "TimeZoneErrDesc",
                            "NetworkErrorsTitle", "NetworkErrorsDesc"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(lang.ChineseDictionary.contains(key));
        EXPECT_TRUE(lang.EnglishDictionary.contains(key));
    }
    // The placeholder has to be present in both languages, so a translation that drops it fails
    // here.
    EXPECT_NE(lang.ChineseDictionary["LogFile"].find("{0}"), std::string::npos);
    EXPECT_NE(lang.EnglishDictionary["LogFile"].find("{0}"), std::string::npos);
}

}  // namespace
