// Folders and server choice: the host and log line of each choice, folders fixed by the first
// reading, "Configs" made (and a start-up that stops when it cannot be), the separator helper
// and the build settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/AppConst.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;

// Builds a runtime on the caller's two roots with a fake clock. AppConst takes no runtime
// argument, so a test holds the result in a local for as long as it asks AppConst for folders;
// only the build settings test passes a data folder of its own.
std::unique_ptr<engine::Runtime> MakeRuntime(const fs::path& dataPath, const fs::path& storageRoot,
                                             const fs::path& dataFolder = CHIPFALL_DATA_DIR) {
    engine::RuntimeOptions o;
    o.clock = std::make_unique<engine::FakeClock>();
    o.persistentDataPath = dataPath;
    o.storageRoot = storageRoot;
    o.dataFolder = dataFolder;
    return std::make_unique<engine::Runtime>(std::move(o));
}

// The folders and the host are process-wide: every test starts and ends without them.
class AppConstTest : public ::testing::Test {
protected:
    void SetUp() override { AppConst::Reset(); }
    void TearDown() override { AppConst::Reset(); }
};

// True when some captured line has the given type and begins with the prefix. Type and text must
// match on the same line, so a warning with the same words does not count as an error.
bool LoggedWithPrefix(const engine::CapturingLogSink& log, engine::LogType type, const std::string& prefix) {
    for (const auto& line : log.Lines()) {
        // Searching backwards from position 0 can only match at the very start, so the prefix
        // further inside a line is not found.
        if (line.type == type && line.text.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

TEST_F(AppConstTest, EachServerChoiceSetsItsHostAndLogLine) {
    testsupport::TestApp app;
    struct Case {
        int choice;
        std::string host;
        const char* line;
    };
    // Choice 7 is a number outside the four servers. It runs right after choice 3, so its empty
    // host also shows that the inner test host of the case before does not survive.
    const Case cases[] = {
        {0, AppConst::LocalHost, nullptr},
        {1, AppConst::ProductionHost, nullptr},
        {2, AppConst::OuterTestHost, "当前服务器：公网测试"},
        {3, AppConst::InnerTestHost, "当前服务器：内网测试"},
        {7, "", nullptr},
    };
    EXPECT_EQ(AppConst::LocalHost, "127.0.0.1");
    for (const auto& c : cases) {
        SCOPED_TRACE("choice " + std::to_string(c.choice));
        AppConst::Reset();
        app.LogCapture().Clear();
        AppConst::Initialize(static_cast<ServerAndress>(c.choice));
        EXPECT_EQ(AppConst::GameSrvHost, c.host);
        const auto lines = app.LogCapture().Lines();
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].type, engine::LogType::Log);
            EXPECT_EQ(lines[0].text, c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(AppConstTest, FoldersSitUnderTheDataFolderAndTheStorageRoot) {
    testsupport::TempDir dir;
    struct Case {
        // Plain strings, because the second case needs its trailing separator passed on exactly as
        // written.
        std::string dataPath, storageRoot;
        const char* why;
    };
    const Case cases[] = {
        {(dir / "data").string(), (dir / "storage").string(), "roots without a trailing separator"},
        {(dir / "data2").string() + "/", (dir / "storage2").string() + "/", "one separator, not two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AppConst::Reset();
        auto rt = MakeRuntime(c.dataPath, c.storageRoot);
        std::string data = c.dataPath, storage = c.storageRoot;
        // The expected values are built with exactly one separator: a root ending in "data" gains
        // one, a root ending in "data2/" keeps its own. back() needs a text that is not empty,
        // which the temporary folder's path gives.
        if (data.back() != '/') data += '/';
        if (storage.back() != '/') storage += '/';
        EXPECT_EQ(AppConst::DataPath(), data);
        EXPECT_EQ(AppConst::CustomConfigPath(), data + "Configs");
        EXPECT_EQ(AppConst::NetDtxFilePath(), data + "NetDTXFiles");
        EXPECT_EQ(AppConst::defaultSoundPath(), data + "DefaultSound");
        EXPECT_EQ(AppConst::DtxFilePath(), storage + "DTXFiles");
        EXPECT_EQ(AppConst::SkinPath(), storage + "Skin");
        EXPECT_EQ(AppConst::streamingAssetsPath(), CHIPFALL_DATA_DIR);
        // Has to come before Initialize, which makes this very folder.
        EXPECT_FALSE(fs::exists(AppConst::CustomConfigPath())) << "reading a folder creates nothing";

        AppConst::Initialize(ServerAndress::本机调试);
        EXPECT_TRUE(fs::is_directory(AppConst::CustomConfigPath()));
        for (const auto& other : {AppConst::NetDtxFilePath(), AppConst::defaultSoundPath(),
                                  AppConst::DtxFilePath(), AppConst::SkinPath()}) {
            EXPECT_FALSE(fs::exists(other)) << other << " is made by its own owner";
        }
    }
}

TEST_F(AppConstTest, ASecondInitializeKeepsTheFirstFolders) {
    testsupport::TempDir dir;
    std::string firstData, firstSkin, firstDtx;
    {
        // This runtime is gone at the end of the block, before the second is built, so the values
        // are copied out into strings that outlive it.
        auto rt = MakeRuntime(dir / "first", dir / "firstStorage");
        AppConst::Initialize(ServerAndress::本机调试);
        firstData = AppConst::DataPath();
        firstSkin = AppConst::SkinPath();
        firstDtx = AppConst::DtxFilePath();
    }
    auto rt = MakeRuntime(dir / "second", dir / "secondStorage");
    AppConst::Initialize(ServerAndress::生产服);
    EXPECT_EQ(AppConst::DataPath(), firstData);
    EXPECT_EQ(AppConst::SkinPath(), firstSkin);
    EXPECT_EQ(AppConst::DtxFilePath(), firstDtx);
    EXPECT_EQ(AppConst::CustomConfigPath(), firstData + "Configs");
    EXPECT_FALSE(fs::exists(dir / "second" / "Configs"));
    EXPECT_EQ(AppConst::GameSrvHost, AppConst::ProductionHost) << "the host follows each call";
}

TEST_F(AppConstTest, InitializeThrowsWhenConfigsCannotBeMade) {
    testsupport::TempDir dir;
    // "plain" is a regular file, so no folder can be made below it and making "plain/data/Configs"
    // fails.
    testsupport::WriteFile(dir / "plain", "x");
    auto rt = MakeRuntime(dir / "plain" / "data", dir / "storage");
    EXPECT_THROW(AppConst::Initialize(ServerAndress::生产服), fs::filesystem_error);
    EXPECT_EQ(AppConst::GameSrvHost, "") << "start-up stops before the host is chosen";
}

TEST_F(AppConstTest, ReplaceSeparatorCharTurnsEveryBackslashIntoASlash) {
    struct Case {
        std::string_view in;
        std::string out;
    };
    // Each doubled backslash in the source is one character: the second input holds four, two in
    // front, one in the middle and one at the end, and each becomes its own slash, with no pair
    // merged. The last input is a view with no characters behind it, whose data pointer is null.
    const Case cases[] = {
        {"Songs\\Rock/a b\\c.wav", "Songs/Rock/a b/c.wav"},
        {"\\\\server\\share\\", "//server/share/"},
        {"already/clean", "already/clean"},
        {"", ""},
        {std::string_view(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(AppConst::ReplaceSeparatorChar(c.in), c.out);
    }
}

TEST_F(AppConstTest, BuildSettingsSetHostsAndPortsAndBadOnesAreLogged) {
    // Reads the current settings when it is built and puts them back in its destructor, so the
    // changes do not reach later tests even when this one is left early.
    struct Saved {
        std::string web = AppConst::defaultUpdateWeb, production = AppConst::ProductionHost,
                    outer = AppConst::OuterTestHost, inner = AppConst::InnerTestHost;
        int port = AppConst::GameSrvPort, webPort = AppConst::GameSrvWebPort;
        ~Saved() {
            AppConst::defaultUpdateWeb = web;
            AppConst::ProductionHost = production;
            AppConst::OuterTestHost = outer;
            AppConst::InnerTestHost = inner;
            AppConst::GameSrvPort = port;
            AppConst::GameSrvWebPort = webPort;
        }
    } saved;
    testsupport::TempDir dir;
    struct Case {
        const char* file;  // null: no file
        int choice;
        std::string production;
        int port;
        bool logged;
        const char* why;
    };
    // In the second case nothing is converted: the text "2" does not become choice 2 and 1.5 is
    // not cut to port 1. The third breaks off after a comma, and its readable choice 3 is not used
    // either: the result is 0, with the host and port unchanged.
    const Case cases[] = {
        {R"({"serverChoice": 2, "productionHost": "prod.example", "gameSrvPort": 9000})", 2, "prod.example",
         9000, false, "every field it has"},
        {R"({"serverChoice": "2", "productionHost": 5, "gameSrvPort": 1.5})", 0, saved.production, saved.port,
         false, "fields of the wrong kind are ignored"},
        {R"({"serverChoice": 3,)", 0, saved.production, saved.port, true, "a broken file"},
        {nullptr, 0, saved.production, saved.port, false, "no file"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AppConst::ProductionHost = saved.production;
        AppConst::GameSrvPort = saved.port;
        // A folder for each case, data0 to data3, so the case without a file does not find that of
        // an earlier one.
        const auto data = dir / ("data" + std::to_string(n++));
        fs::create_directories(data);
        if (c.file) testsupport::WriteFile(data / "BuildSettings.json", c.file);
        auto capture = std::make_shared<engine::CapturingLogSink>();
        engine::ScopedLogSink scope(capture);
        auto rt = MakeRuntime(dir / "p", dir / "s", data);
        EXPECT_EQ(AppConst::LoadBuildSettings(), c.choice);
        EXPECT_EQ(AppConst::ProductionHost, c.production);
        EXPECT_EQ(AppConst::GameSrvPort, c.port);
        EXPECT_EQ(LoggedWithPrefix(*capture, engine::LogType::Error, "BuildSettings.json unreadable: "),
                  c.logged);
    }
}
