// The start-up sweep of the package root: what interrupted downloads and unpacks leave goes, whole
// packages, archives that nothing shows for leftovers and what lies behind links stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "library/Leftovers.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        out.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Makes each path below the root: a trailing '/' names a folder, anything else a file.
void Make(const fs::path& root, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        if (p.ends_with("/")) {
            fs::create_directories(root / p);
        } else {
            fs::create_directories((root / p).parent_path());
            testsupport::WriteFile(root / p, "x");
        }
    }
}

TEST(Leftovers, TheSweepTakesWhatInterruptedWorkLeftAndNothingElse) {
    testsupport::TempDir root;
    testsupport::TempDir outside;
    Make(outside.Path(), {"Q.zip.part", ".Q.unpack/a.dtx"});
    Make(root.Path(), {
                          "A/song/a.dtx",              // a whole package
                          "A.zip",                     // ... and its archive, already unpacked
                          "B.zip.part",                // a fetch cut off
                          ".B.unpack/song/a.dtx",      // an unpack cut off
                          "C.zip",                     // an archive whose unpack folder exists
                          ".C.unpack/",                //
                          "D.zip",                     // an archive nothing shows for a leftover
                          ".dl-00ff00ff00ff00ff.zip",  // a download's own archive, never kept
                          "E/song/.x.unpack/",         // inside a package: still a leftover
                          "Year/F/song/a.dtx",         // a package one level down
                          "Year/F.zip",                //
                          "Year/.G.unpack-old/a",      // an old package stepped aside
                          ".hidden/H.zip.part",        // hidden folders are not entered
                      });
    fs::create_directory_symlink(outside.Path(), root / "Link");
    const std::vector<std::string> before = Tree(outside.Path());

    EXPECT_EQ(library::SweepPackageLeftovers(root.Path(), nullptr), 9);
    const std::vector<std::string> expected = {
        ".hidden",
        ".hidden/H.zip.part",
        "A",
        "A/song",
        "A/song/a.dtx",
        "D.zip",
        "E",
        "E/song",
        "Link",
        "Year",
        "Year/F",
        "Year/F/song",
        "Year/F/song/a.dtx",
    };
    EXPECT_EQ(Tree(root.Path()), expected);
    EXPECT_EQ(Tree(outside.Path()), before) << "links are not followed";
}

TEST(Leftovers, ASweepAskedToStopLeavesTheRestForTheNextStart) {
    testsupport::TempDir root;
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) files.push_back(".P.unpack/s" + std::to_string(i) + "/a.dtx");
    Make(root.Path(), files);
    int asked = 0;
    EXPECT_FALSE(library::RemoveTree(root / ".P.unpack", [&] { return ++asked > 10; }));
    EXPECT_TRUE(fs::is_directory(root / ".P.unpack")) << "stopped part-way";
    EXPECT_EQ(library::SweepPackageLeftovers(root.Path(), nullptr), 1);
    EXPECT_EQ(Tree(root.Path()), std::vector<std::string>{});
}

}  // namespace
