// The preference store: values keep their kind in memory and on disk, Save writes only changes,
// with owner-only permissions, and a file that does not parse starts the store empty and is logged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/Preferences.h"
#include "support/TestApp.h"

namespace {

bool LoggedWithPrefix(const engine::CapturingLogSink& log, engine::LogType type, const std::string& prefix) {
    for (const auto& line : log.Lines()) {
        // rfind with position 0 tries only the start of the text, so this is a prefix test. The
        // callers give the fixed part and the path, and leave the reason after it open.
        if (line.type == type && line.text.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

struct LogScope {
    std::shared_ptr<engine::CapturingLogSink> log = std::make_shared<engine::CapturingLogSink>();
    // Must stay below `log`: members are initialised in the order they are declared, and this one
    // registers the sink that `log` holds. In a test the whole scope comes before the store, whose
    // constructor may already log.
    engine::ScopedLogSink scope{log};
};

}  // namespace

TEST(Preferences, AValueReadsOnlyAsItsOwnKind) {
    engine::MemoryPreferenceStore prefs;
    prefs.SetInt("int", 7);
    prefs.SetFloat("float", 0.5f);
    prefs.SetString("text", "7");
    EXPECT_EQ(prefs.GetInt("int"), 7);
    // The fallback comes back, not 7 turned into a float: a key of another kind reads like a
    // missing one. The same holds for the text "7" read as an int below.
    EXPECT_EQ(prefs.GetFloat("int", -1), -1);
    EXPECT_EQ(prefs.GetString("int", "none"), "none");
    EXPECT_EQ(prefs.GetFloat("float"), 0.5f);
    EXPECT_EQ(prefs.GetInt("float", -1), -1);
    EXPECT_EQ(prefs.GetString("text"), "7");
    EXPECT_EQ(prefs.GetInt("text", -1), -1);
    EXPECT_EQ(prefs.GetInt("missing", 42), 42);

    prefs.SetString("int", "now a text");  // a key may change its kind
    EXPECT_EQ(prefs.GetInt("int", -1), -1);
    EXPECT_EQ(prefs.GetString("int"), "now a text");

    prefs.DeleteKey("int");
    EXPECT_FALSE(prefs.HasKey("int"));
    EXPECT_TRUE(prefs.HasKey("text"));
    prefs.DeleteAll();
    EXPECT_FALSE(prefs.HasKey("text"));
    EXPECT_FALSE(prefs.HasKey("float"));
}

TEST(Preferences, AFileKeepsEveryValueAndItsKind) {
    testsupport::TempDir dir;
    const auto file = dir / "prefs" / "store.json";
    std::filesystem::create_directories(file.parent_path());
    {
        engine::JsonFilePreferenceStore prefs(file);
        prefs.SetInt("one", 1);
        prefs.SetFloat("oneF", 1.0f);
        prefs.SetString("oneS", "1");
        prefs.SetFloat("tenth", 0.1f);
        // The lowest int, built by subtraction because 2147483648 itself does not fit an int.
        prefs.SetInt("negative", -2147483647 - 1);
        // Quotes, a line break, a backslash, a tab and non-ASCII characters must survive in the
        // key and the value, so both need proper escaping in the file.
        prefs.SetString("odd \"key\"\n", "天气 {0} \\ \t");
        prefs.SetString("empty", "");
        prefs.Save();
        EXPECT_FALSE(prefs.IsDirty());
    }
    // The word struct is needed because stat is also the name of the function called below.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits. 0600 is read and write for the owner and nothing for
    // anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second store on the same path has nothing but the file to go by. Loading it is no change,
    // so it starts out not dirty.
    engine::JsonFilePreferenceStore again(file);
    EXPECT_FALSE(again.IsDirty());
    EXPECT_EQ(again.GetInt("one", -1), 1);
    EXPECT_EQ(again.GetFloat("one", -1), -1);
    EXPECT_EQ(again.GetFloat("oneF", -1), 1.0f);
    EXPECT_EQ(again.GetInt("oneF", -1), -1);
    EXPECT_EQ(again.GetString("oneS"), "1");
    EXPECT_EQ(again.GetInt("oneS", -1), -1);
    // 0.1f has no exact decimal or binary form, so equality holds only if the file keeps enough
    // digits to give back the same float.
    EXPECT_EQ(again.GetFloat("tenth"), 0.1f);
    EXPECT_EQ(again.GetInt("negative"), -2147483647 - 1);
    EXPECT_EQ(again.GetString("odd \"key\"\n"), "天气 {0} \\ \t");
    EXPECT_TRUE(again.HasKey("empty"));
}

TEST(Preferences, SaveWritesOnlyWhenSomethingChanged) {
    testsupport::TempDir dir;
    const auto file = dir / "store.json";
    engine::JsonFilePreferenceStore prefs(file);
    EXPECT_FALSE(prefs.IsDirty());
    prefs.Save();
    EXPECT_FALSE(std::filesystem::exists(file)) << "an unchanged new store writes nothing";

    prefs.SetInt("volume", 80);
    EXPECT_TRUE(prefs.IsDirty());
    prefs.Save();
    ASSERT_TRUE(std::filesystem::exists(file));

    // The store keeps its values in memory and does not look at the file again, so the marker
    // stays until a save really writes.
    testsupport::WriteFile(file, "marker");  // any later write would replace this
    prefs.Save();
    prefs.SetInt("volume", 80);  // the same value is no change
    EXPECT_FALSE(prefs.IsDirty());
    prefs.Save();
    prefs.DeleteKey("missing");
    prefs.Save();
    EXPECT_EQ(testsupport::ReadFile(file), "marker");

    prefs.SetFloat("volume", 80);  // the same number as another kind is a change
    prefs.Save();
    // The marker is not valid JSON, so reading 80.0f back proves that this last save replaced it.
    EXPECT_EQ(engine::JsonFilePreferenceStore(file).GetFloat("volume"), 80.0f);
}

TEST(Preferences, AnUnreadableFileStartsEmptyIsLoggedAndIsKeptAside) {
    struct Case {
        std::string text;
        const char* why;
    };
    // The last text is valid JSON followed by 2 << 20 = 2097152 spaces, so its size alone must get
    // it refused. The array case is why "0" is checked below: an element must not turn into a key
    // named by its index.
    const Case cases[] = {
        {"{\"a\": {\"i\": 1", "cut short"},
        {"", "empty"},
        {"\xff\xfe garbage", "not text"},
        {"[{\"i\": 1}]", "an array, not an object"},
        {"42", "a bare number"},
        {"{\"a\": {\"i\": 1}}" + std::string(2 << 20, ' '), "far larger than a preference file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new capture for each case, made before the store because the error is logged while the
        // store is constructed.
        LogScope log;
        testsupport::TempDir dir;
        const auto file = dir / "store.json";
        testsupport::WriteFile(file, c.text);
        engine::JsonFilePreferenceStore prefs(file);
        EXPECT_FALSE(prefs.HasKey("a"));
        EXPECT_FALSE(prefs.HasKey("0"));
        EXPECT_TRUE(LoggedWithPrefix(*log.log, engine::LogType::Error,
                                     "preference file unreadable, starting empty: " + file.string()));
        EXPECT_NE(prefs.LoadProblem().find("store.json.bad"), std::string::npos) << prefs.LoadProblem();
        prefs.SetInt("a", 2);
        prefs.Save();
        // The store must stay usable after a failed load: a new value is saved to the original
        // path, while the unreadable text stays unchanged under the .bad name.
        EXPECT_EQ(engine::JsonFilePreferenceStore(file).GetInt("a"), 2);
        EXPECT_EQ(testsupport::ReadFile(dir / "store.json.bad"), c.text) << "the save did not replace it";
    }
}

TEST(Preferences, EntriesOfTheWrongShapeAreSkippedAndTheRestKept) {
    LogScope log;
    testsupport::TempDir dir;
    const auto file = dir / "store.json";
    // "bare" has no object naming a kind, "wrongKind" has a text under i, "fraction" has 1.5 there
    // and "none" names no kind. The whole number under f is accepted, since JSON may write 2.0 as
    // 2.
    testsupport::WriteFile(file, R"({"bare": 5, "wrongKind": {"i": "x"}, "ok": {"s": "yes"},
        "fraction": {"i": 1.5}, "float": {"f": 2}, "none": {}})");
    engine::JsonFilePreferenceStore prefs(file);
    EXPECT_EQ(prefs.GetString("ok"), "yes");
    EXPECT_EQ(prefs.GetFloat("float"), 2.0f);
    EXPECT_FALSE(prefs.HasKey("bare"));
    EXPECT_FALSE(prefs.HasKey("wrongKind"));
    EXPECT_FALSE(prefs.HasKey("fraction"));
    EXPECT_FALSE(prefs.HasKey("none"));
    // Skipping single entries is silent, unlike a file that cannot be parsed as a whole.
    EXPECT_TRUE(log.log->Lines().empty());
}

TEST(Preferences, AFailedSaveIsLoggedAndKeepsTheValues) {
    LogScope log;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain", "x");
    const auto file = dir / "plain" / "store.json";  // its folder is a regular file
    engine::JsonFilePreferenceStore prefs(file);
    prefs.SetString("name", "kept");
    // Save must return normally here: an exception would end the test before the log and the value
    // are checked.
    prefs.Save();
    EXPECT_TRUE(
        LoggedWithPrefix(*log.log, engine::LogType::Error, "preference store not saved: " + file.string()));
    EXPECT_EQ(prefs.GetString("name"), "kept");
}
