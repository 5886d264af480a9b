// The shipped demo songs reach an empty local root, and only an empty one.
#include <gtest/gtest.h>

#include "library/DemoSongs.h"
#include "library/LibraryWorld.h"

using librarytest::Chart;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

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
