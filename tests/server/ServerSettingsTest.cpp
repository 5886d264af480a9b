// The server settings file: defaults written when it is missing (key from the build settings,
// owner-only), read back on the next start, and files that must keep the server from starting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "server/ServerSettings.h"
#include "support/TestApp.h"

namespace {

using ojson = nlohmann::ordered_json;

// Two starts on one folder: the first finds no settings file and takes its key from the build
// settings, the second finds the file that the first one wrote.
TEST(ServerSettings, MissingFileIsCreatedWithDefaultsAndReadBack) {
    testsupport::TempDir dir;
    const auto build = dir / "BuildSettings.json";
    testsupport::WriteFile(build, R"({"serverKey":"Build-Key-16-chr"})");
    std::string error;
    const auto created = ServerSettings::LoadOrCreate(dir / "data", build, error);
    ASSERT_TRUE(created) << error;
    EXPECT_EQ(created->serverKey, "Build-Key-16-chr");
    EXPECT_EQ(created->bindAddress, "127.0.0.1");
    const auto file = dir / "data" / ServerSettings::fileName;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the key";

    // The next start reads the file, edits included, and no longer needs the build settings.
    auto edited = ojson::parse(testsupport::ReadFile(file));
    // The hash is written in lower case on purpose: the loaded list must hold it in upper case,
    // "ABCDEF".
    edited["expiredSongs"]["md5"] = {"abcdef"};
    edited["gameSrvPort"] = 9000;
    testsupport::WriteFile(file, edited.dump());
    // This build settings path does not exist, so the load can succeed only if the settings file
    // alone is enough.
    const auto loaded = ServerSettings::LoadOrCreate(dir / "data", dir / "missing.json", error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->gameSrvPort, 9000);
    EXPECT_EQ(loaded->expiredMd5, std::vector<std::string>{"ABCDEF"});
    EXPECT_EQ(loaded->gameConfig, created->gameConfig);
    // The first threshold is the top grade: SS from 95.
    EXPECT_EQ(loaded->GradeThresholds().front(), (std::pair<std::string, int>{"SS", 95}));
}

// The expected key is read from the same file instead of being written out here, so a changed key
// in the build settings does not break the test.
TEST(ServerSettings, TheRepositoryBuildSettingsGiveTheDefaultKey) {
    testsupport::TempDir dir;
    std::string error;
    const auto s = ServerSettings::LoadOrCreate(
        dir.Path(), std::filesystem::path(CHIPFALL_DATA_DIR) / "BuildSettings.json", error);
    ASSERT_TRUE(s) << error;
    const auto build =
        ojson::parse(testsupport::ReadFile(std::filesystem::path(CHIPFALL_DATA_DIR) / "BuildSettings.json"));
    EXPECT_EQ(s->serverKey, build["serverKey"]);
}

// Each case replaces one member of settings that are otherwise valid, so a refusal can only come
// from that member. To cover a new rule, add a row with the pointer, the bad value and the reason.
TEST(ServerSettings, InvalidFilesAreRefused) {
    struct Case {
        const char* pointer;  // JSON pointer of the member to replace
        ojson value;
        const char* why;
    };
    // Several rows sit right at a limit: 500 for Miss, 65 for the threads, 0 for the counts. The
    // path "rock/../../x" begins with its package's folder but resolves to "../x", so comparing
    // the beginning of the path would not be enough to refuse it.
    const Case cases[] = {
        {"/serverKey", "short", "a key that is not 16 characters"},
        {"/gameConfig/Judge/Good", 20, "Good below Perfect"},
        {"/gameConfig/Judge/Miss", 500, "a Miss window of 500 ms or more"},
        {"/gameConfig/Settlement/S", "90", "a threshold given as text"},
        {"/gameConfig/globalPara/TwistList", ojson::array({{{"Twist", 2.0}}}),
         "fewer than three twist entries"},
        {"/songPackages/folderList/0/folderPath", "../up", "a package path that climbs out"},
        {"/songPackages/folderList/0/folderPath", "/abs", "an absolute package path"},
        {"/songPackages/folderList/0/folderZipPath", "file:///etc/passwd",
         "a zip address that is not http(s)"},
        {"/songPackages/folderList/0/songList/0/songPath", "other/song", "a song outside its package"},
        {"/songPackages/folderList/0/songList/0/songPath", "rock/../../x", "a song path with .."},
        {"/clientConfig/updatePackageUrl", "ftp://x", "an update address that is not http(s)"},
        {"/idleTimeoutSeconds", 0, "no idle time"},
        {"/loginTimeoutSeconds", -1, "a login time below zero"},
        {"/loginTimeoutSeconds", "10", "a login time given as text"},
        {"/maxClients", 0, "no clients"},
        {"/maxConnectionsPerAddress", 0, "no connection from any address"},
        {"/ioThreads", 0, "no thread to serve"},
        {"/ioThreads", 65, "more threads than a local server needs"},
    };
    ServerSettings base = ServerSettings::Defaults("Valid-Key-16-chr");
    // The defaults are given one package with one song so that the pointers to folderList/0 and
    // songList/0 lead to existing members. The empty zip address is part of the valid base, so it
    // must be accepted.
    base.songPackages = ojson::parse(R"({"folderList":[{"folderid":1,"folderPath":"rock","folderZipPath":"",
        "songList":[{"song_id":5,"title":"T","songPath":"rock/t"}]}]})");
    std::string error;
    // The unchanged base has to load first. If it were refused itself, the refusals below would
    // prove nothing about the replaced members.
    ASSERT_TRUE(ServerSettings::FromJson(base.ToJson(), error)) << error;
    for (const auto& c : cases) {
        // The trace adds the reason to a failure message, since the expectations below are the
        // same lines for all cases.
        SCOPED_TRACE(c.why);
        // A fresh copy for each case keeps the bad value of one from reaching the next.
        ojson j = base.ToJson();
        j[ojson::json_pointer(c.pointer)] = c.value;
        EXPECT_FALSE(ServerSettings::FromJson(j, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ServerSettings, AFileWithoutTheConnectionLimitsTakesTheirDefaults) {
    // As the first release wrote it: no login time, no limit per address, no thread count.
    ojson old = ServerSettings::Defaults("Valid-Key-16-chr").ToJson();
    // Erasing the members from today's defaults gives a file without them, while
    // idleTimeoutSeconds stays in and is read from the file.
    for (const char* key : {"loginTimeoutSeconds", "maxConnectionsPerAddress", "ioThreads"}) old.erase(key);
    // 64 differs from the current default of 10000, so the test can tell a value kept from the
    // file from one filled in by the loader.
    old["maxClients"] = 64;
    std::string error;
    const auto s = ServerSettings::FromJson(old, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->loginTimeoutSeconds, 10);
    EXPECT_EQ(s->maxConnectionsPerAddress, 16);
    EXPECT_EQ(s->ioThreads, 4);
    EXPECT_EQ(s->idleTimeoutSeconds, 90);
    EXPECT_EQ(s->maxClients, 64) << "what the file says stays";
    EXPECT_EQ(ServerSettings::Defaults("Valid-Key-16-chr").maxClients, 10000);
}

// A damaged file may still hold the user's key and edits, so the load must fail and leave its
// bytes as they were instead of writing defaults over it.
TEST(ServerSettings, AFileThatIsNoJsonIsNotOverwritten) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / ServerSettings::fileName, "{ not json");
    std::string error;
    EXPECT_FALSE(ServerSettings::LoadOrCreate(dir.Path(), dir / "none.json", error));
    // The build settings are missing here too. Checking the text shows that the load failed on the
    // broken settings file and not on that second path.
    EXPECT_NE(error.find("not valid JSON"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(dir / ServerSettings::fileName), "{ not json");
}

}  // namespace
