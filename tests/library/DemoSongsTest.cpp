// The shipped demo songs reach an empty local root, and only an empty one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "library/DemoSongs.h"
#include "library/LibraryWorld.h"

using librarytest::Chart;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// InstallIfEmpty returns the number of files it copied, so 4 stands for the whole package: two
// files in groove, box.def, and the chart in the inner folder.
TEST(DemoSongs, AreCopiedIntoALocalRootWithoutSongs) {
    testsupport::TestApp app;
    testsupport::TempDir packaged;
    WriteFile(packaged / "groove/set.def", "#TITLE Groove\n#L1FILE g.dtx\n");
    WriteFile(packaged / "groove/g.dtx", Chart("Groove"));
    WriteFile(packaged / "box/box.def", "#TITLE Box\n");
    WriteFile(packaged / "box/inner/i.dtx", Chart("Inner"));
    struct Case {
        std::function<void(const fs::path&)> arrange;
        int copied;
        const char* why;
    };
    // What counts is a chart at any depth, not whether the root has files: a picture in a box
    // still leaves it empty, while one s.mid three folders down stops the copy.
    const Case cases[] = {
        {[](const fs::path&) {}, 4, "an empty root gets every file"},
        {[](const fs::path& root) { WriteFile(root / "only a box/pre.jpg", "jpg"); }, 4,
         "boxes without songs"},
        {[](const fs::path& root) { WriteFile(root / "groove/g.dtx", "mine"); }, 0,
         "a song of the player's own"},
        {[](const fs::path& root) { WriteFile(root / "a/b/song/s.mid", "MThd"); }, 0, "a song inside boxes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row needs a fresh root, since the songs copied by one row would make the next root
        // non-empty.
        testsupport::TempDir root;
        c.arrange(root.Path());
        EXPECT_EQ(DemoSongs::InstallIfEmpty(packaged.Path(), root.Path()), c.copied);
        if (c.copied > 0) {
            EXPECT_EQ(ReadFile(root / "box/inner/i.dtx"), Chart("Inner"));
            EXPECT_TRUE(DemoSongs::HoldsSong(root.Path()));
            EXPECT_EQ(DemoSongs::InstallIfEmpty(packaged.Path(), root.Path()), 0)
                << "a second start copies nothing";
        }
    }
    EXPECT_EQ(DemoSongs::InstallIfEmpty(packaged / "missing", packaged.Path()), 0);
}

namespace {

// A packaged set: a song with its music, and a box with a song inside.
void MakePackaged(const fs::path& packaged) {
    // The set has five files, three in groove and two in box; the counts in the tests below are
    // parts of these.
    WriteFile(packaged / "groove/set.def", "#TITLE Groove\n#L1FILE g.dtx\n");
    WriteFile(packaged / "groove/g.dtx", Chart("Groove"));
    // At 4000 bytes the music is far above the 1000-byte limit of the full-disk test, while the
    // other files have to stay below it.
    WriteFile(packaged / "groove/bgm.ogg", std::string(4000, 'm'));
    WriteFile(packaged / "box/box.def", "#TITLE Box\n");
    WriteFile(packaged / "box/inner/i.dtx", Chart("Inner"));
}

}  // namespace

TEST(DemoSongs, AnUnfinishedCopyIsFinishedAtTheNextStart) {
    testsupport::TestApp app;
    testsupport::TempDir packaged;
    MakePackaged(packaged.Path());
    struct Case {
        std::function<void(const fs::path&)> arrange;
        int copied;
        const char* why;
    };
    // The box is already in place, so at most the three groove files are missing. With set.def
    // present too, two remain. A staged set.def does not lower the count, because it is discarded
    // and copied afresh.
    const Case cases[] = {
        {[](const fs::path&) {}, 3, "the box was moved in, the song not yet"},
        {[](const fs::path& root) { WriteFile(root / "groove/set.def", "#TITLE Groove\n#L1FILE g.dtx\n"); },
         2, "a song cut short by an older copy gets what it lacks"},
        {[](const fs::path& root) { WriteFile(DemoSongs::StagingFolder(root) / "groove/set.def", "half"); },
         3, "what the staging folder holds is thrown away"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir storage;
        const fs::path root = storage / "DTXFiles";
        WriteFile(root / "box/box.def", "#TITLE Box\n");
        WriteFile(root / "box/inner/i.dtx", Chart("Inner"));
        // The staging folder marks a copy as unfinished. Without it, the songs already in the root
        // would make InstallIfEmpty return 0.
        fs::create_directories(DemoSongs::StagingFolder(root));
        c.arrange(root);
        // This makes sure that the copy below runs because of the staging folder and not because
        // the root is empty.
        ASSERT_TRUE(DemoSongs::HoldsSong(root));
        EXPECT_EQ(DemoSongs::InstallIfEmpty(packaged.Path(), root), c.copied);
        EXPECT_EQ(ReadFile(root / "groove/bgm.ogg"), std::string(4000, 'm'));
        EXPECT_EQ(ReadFile(root / "groove/g.dtx"), Chart("Groove"));
        EXPECT_FALSE(fs::exists(DemoSongs::StagingFolder(root))) << "the copy is marked done";
        EXPECT_EQ(DemoSongs::InstallIfEmpty(packaged.Path(), root), 0) << "and not run again";
    }
}

TEST(DemoSongs, AFullDiskLeavesEachSongWholeOrAbsentAndTheCopyUnfinished) {
    testsupport::TestApp app;
    testsupport::TempDir packaged;
    MakePackaged(packaged.Path());
    testsupport::TempDir storage;
    const fs::path root = storage / "DTXFiles";

    // A file-size limit below the music's size fails the copy part way, even for root.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. It is ignored
    // before the limit is set, so that the write fails with an error instead.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for every file this process
    // writes, including a test report, and is lifted first.
    const int copiedWhileFull = DemoSongs::InstallIfEmpty(packaged.Path(), root);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The two files are box.def and i.dtx. Small groove files that fit below the limit are not
    // counted, since their song did not arrive.
    EXPECT_EQ(copiedWhileFull, 2) << "the box, sorted first, fits";
    EXPECT_EQ(ReadFile(root / "box/inner/i.dtx"), Chart("Inner"));
    // The song's small files would fit, so a missing folder shows that a song appears in the root
    // only when it is complete.
    EXPECT_FALSE(fs::exists(root / "groove")) << "no song without its music";
    EXPECT_TRUE(fs::exists(DemoSongs::StagingFolder(root))) << "unfinished";
    const auto lines = app.LogCapture().Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.type == engine::LogType::Error &&
               line.text.starts_with("A demo song could not be copied");
    }));

    // The three groove files are added and the two of the box are not copied again, which makes
    // the full five.
    EXPECT_EQ(DemoSongs::InstallIfEmpty(packaged.Path(), root), 3) << "room again: the rest is copied";
    EXPECT_EQ(ReadFile(root / "groove/bgm.ogg"), std::string(4000, 'm'));
    EXPECT_FALSE(fs::exists(DemoSongs::StagingFolder(root)));
}
