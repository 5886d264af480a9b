// The order of the unpacker's writes, seen through a recording of its file-system calls: every file of
// the package written, then all of them synced with their folders, then the folder moved into place
// and its parent synced, so a package folder that looks whole is whole after a crash too.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/io/FileSync.h"
#include "library/PackageUnpacker.h"
#include "library/PackageWorld.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;
using librarytest::MakeZip;

// Writes each call as "write a/b", "sync a/b", "sync folder a", "rename a -> b" (paths below the
// root), then hands it to the system's own writes. `failSync` makes that file's sync fail with EIO.
class RecordingWrites : public engine::IFileWrites {
public:
    explicit RecordingWrites(fs::path root) : m_Root(std::move(root)) {}

    std::vector<std::string> calls;
    std::string failSync;

    std::FILE* Create(const fs::path& file) override { return m_Real.Create(file); }
    int Close(std::FILE* stream, const fs::path& file) override {
        calls.push_back("write " + Name(file));
        return m_Real.Close(stream, file);
    }
    int SyncFile(const fs::path& file) override {
        calls.push_back("sync " + Name(file));
        if (Name(file) == failSync) return EIO;
        return m_Real.SyncFile(file);
    }
    int SyncFolder(const fs::path& folder) override {
        calls.push_back("sync folder " + Name(folder));
        return m_Real.SyncFolder(folder);
    }
    std::error_code Rename(const fs::path& from, const fs::path& to) override {
        calls.push_back("rename " + Name(from) + " -> " + Name(to));
        return m_Real.Rename(from, to);
    }

private:
    std::string Name(const fs::path& p) const { return p.lexically_relative(m_Root).generic_string(); }

    fs::path m_Root;
    engine::IFileWrites& m_Real = engine::SystemFileWrites();
};

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Unpack {
    testsupport::TempDir root;
    RecordingWrites writes{root.Path()};
    PackageUnpacker::Result result;

    explicit Unpack(const std::string& failSync = {}) {
        writes.failSync = failSync;
        MakeZip(root / "P.zip.part", {{"P/", ""},
                                      {"P/a/set.def", "#TITLE a\n"},
                                      {"P/a/a.dtx", "#BPM 120\n"},
                                      {"P/b/sub/b.ogg", std::string(70000, 'x')}});
        PackageUnpacker unpacker(writes);
        result = unpacker.Run({root / "P.zip.part", root / "P.zip", root.Path(), "P", "", "{0}"});
    }
};

TEST(PackageUnpacker, WritesEveryFileThenSyncsThemAllThenMovesTheFolderIntoPlace) {
    Unpack u;
    ASSERT_EQ(u.result.outcome, PackageUnpacker::Outcome::Unpacked) << u.result.message;
    const std::vector<std::string> expected = {
        "sync P.zip.part",
        "rename P.zip.part -> P.zip",
        "write .P.unpack/a/set.def",
        "write .P.unpack/a/a.dtx",
        "write .P.unpack/b/sub/b.ogg",
        "sync .P.unpack/a/set.def",
        "sync .P.unpack/a/a.dtx",
        "sync .P.unpack/b/sub/b.ogg",
        "sync folder .P.unpack/b/sub",
        "sync folder .P.unpack/a",
        "sync folder .P.unpack/b",
        "sync folder .P.unpack",
        "rename .P.unpack -> P",
        "sync folder .",
    };
    EXPECT_EQ(u.writes.calls, expected);
    EXPECT_EQ(Read(u.root / "P/a/set.def"), "#TITLE a\n");
    EXPECT_EQ(Read(u.root / "P/b/sub/b.ogg"), std::string(70000, 'x'));
    EXPECT_FALSE(fs::exists(u.root / ".P.unpack"));
    EXPECT_FALSE(fs::exists(u.root / "P.zip"));
}

TEST(PackageUnpacker, AFileThatCannotBeSyncedKeepsThePackageFolderAway) {
    Unpack u(".P.unpack/a/a.dtx");
    EXPECT_EQ(u.result.outcome, PackageUnpacker::Outcome::EntryFailed);
    EXPECT_EQ(u.result.error, EIO);
    EXPECT_EQ(u.result.lastEntry, "P/a/a.dtx");
    ASSERT_FALSE(u.writes.calls.empty());
    EXPECT_EQ(u.writes.calls.back(), "sync .P.unpack/a/a.dtx") << "nothing after the failed sync";
    EXPECT_FALSE(fs::exists(u.root / "P"));
    EXPECT_FALSE(fs::exists(u.root / ".P.unpack"));
}

}  // namespace
