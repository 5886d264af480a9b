// The order of the unpacker's writes, seen through a recording of its file-system calls: every file of
// the package written, then all of them synced with their folders, then the folder moved into place
// and its parent synced, so a package folder that looks whole is whole after a crash too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/io/FileSync.h"
#include "library/Leftovers.h"
#include "library/PackageUnpacker.h"
#include "library/PackageWorld.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;
using librarytest::Declare;
using librarytest::MakeZip;

// Writes each call as "write a/b", "sync a/b", "sync folder a", "rename a -> b", "exchange a <-> b"
// (paths below the root), then hands it to the system's own writes. `failSync` makes that file's sync
// fail with EIO; `afterWrite` runs after each file is closed; `largest` is the largest file closed.
class RecordingWrites : public engine::IFileWrites {
public:
    explicit RecordingWrites(fs::path root) : m_Root(std::move(root)) {}

    std::vector<std::string> calls;
    std::string failSync;
    std::function<void()> afterWrite;
    uintmax_t largest = 0;

    std::FILE* Create(const fs::path& file) override { return m_Real.Create(file); }
    int Close(std::FILE* stream, const fs::path& file) override {
        calls.push_back("write " + Name(file));
        const int rc = m_Real.Close(stream, file);
        std::error_code ec;
        largest = std::max(largest, fs::file_size(file, ec));
        if (afterWrite) afterWrite();
        return rc;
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
    std::error_code Exchange(const fs::path& a, const fs::path& b) override {
        calls.push_back("exchange " + Name(a) + " <-> " + Name(b));
        return m_Real.Exchange(a, b);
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

// Everything below the root, as relative names.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

PackageUnpacker::Job JobIn(const fs::path& root) {
    return {root / "P.zip.part", root / "P.zip", root, "P", "", "{0}"};
}

TEST(PackageUnpacker, ArchivesThatDeclareTooMuchAreRefusedBeforeAnythingIsWritten) {
    using Outcome = PackageUnpacker::Outcome;
    const PackageUnpacker::Limits unlimited{UINT64_MAX, UINT64_MAX, UINT64_MAX};
    struct Case {
        const char* why;
        Outcome outcome;
        // Makes the archive at the path; may change the limits.
        std::function<void(const fs::path&, PackageUnpacker::Limits&)> make;
    };
    const Case cases[] = {
        {"one entry more than the limit", Outcome::TooManyEntries,
         [](const fs::path& zip, PackageUnpacker::Limits& limits) {
             std::vector<librarytest::ZipEntry> entries;
             for (uint64_t i = 0; i <= limits.maxEntries; ++i)
                 entries.push_back({"P/" + std::to_string(i), "x"});
             MakeZip(zip, entries);
         }},
        {"sizes that add up past the limit", Outcome::TooLarge,
         [](const fs::path& zip, PackageUnpacker::Limits&) {
             MakeZip(zip, {{"P/a", "a"}, {"P/b", "b"}, {"P/c", "c"}, {"P/d", "d"}, {"P/e", "e"}});
             for (const char* name : {"P/a", "P/b", "P/c", "P/d", "P/e"}) Declare(zip, name, 1u << 30);
         }},
        {"far more unpacked than any song package deflates to", Outcome::AbsurdRatio,
         [](const fs::path& zip, PackageUnpacker::Limits&) {
             MakeZip(zip, {{"P/a.dtx", "#TITLE a\n"}, {"P/zeros.ogg", std::string(16 << 20, '\0')}});
         }},
        {"more than the free space", Outcome::NoRoom,
         [unlimited](const fs::path& zip, PackageUnpacker::Limits& limits) {
             limits = unlimited;
             // The largest size a header holds without the 64-bit extension.
             constexpr uint32_t most = UINT32_MAX - 1;
             const uintmax_t free = fs::space(zip.parent_path()).available;
             const uint64_t count = free / most + 2;
             std::vector<librarytest::ZipEntry> entries;
             for (uint64_t i = 0; i < count; ++i) entries.push_back({"P/" + std::to_string(i), "x"});
             MakeZip(zip, entries);
             for (uint64_t i = 0; i < count; ++i) Declare(zip, "P/" + std::to_string(i), most);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir root;
        RecordingWrites writes(root.Path());
        PackageUnpacker::Job job = JobIn(root.Path());
        c.make(job.bodyFile, job.limits);
        PackageUnpacker unpacker(writes);
        const auto result = unpacker.Run(job);
        EXPECT_EQ(result.outcome, c.outcome) << result.message;
        EXPECT_EQ(result.error, c.outcome == Outcome::NoRoom ? ENOSPC : 0);
        EXPECT_TRUE(std::none_of(writes.calls.begin(), writes.calls.end(),
                                 [](const std::string& call) { return call.starts_with("write"); }));
        EXPECT_EQ(Tree(root.Path()), std::vector<std::string>{}) << "nothing left";
    }
}

TEST(PackageUnpacker, AnEntryThatInflatesPastItsDeclaredSizeIsStoppedThere) {
    testsupport::TempDir root;
    RecordingWrites writes(root.Path());
    const PackageUnpacker::Job job = JobIn(root.Path());
    MakeZip(job.bodyFile, {{"P/a.dtx", "#TITLE a\n"}, {"P/bgm.ogg", std::string(8 << 20, 'x')}});
    Declare(job.bodyFile, "P/bgm.ogg", 10);
    PackageUnpacker unpacker(writes);
    const auto result = unpacker.Run(job);
    EXPECT_EQ(result.outcome, PackageUnpacker::Outcome::Overran) << result.message;
    EXPECT_EQ(result.lastEntry, "P/bgm.ogg");
    EXPECT_LE(writes.largest, 10u) << "no byte past the declared size reaches the disk";
    EXPECT_EQ(Tree(root.Path()), std::vector<std::string>{});
}

TEST(PackageUnpacker, ANewPackageTakesTheOldOnesPlaceOnlyWhenWhole) {
    testsupport::TempDir root;
    const PackageUnpacker::Job job = JobIn(root.Path());
    MakeZip(job.bodyFile, {{"P/a/a.dtx", "old"}, {"P/a/old.txt", "only in the old"}});
    ASSERT_EQ(PackageUnpacker().Run(job).outcome, PackageUnpacker::Outcome::Unpacked);
    const std::vector<std::string> old = {"P", "P/a", "P/a/a.dtx", "P/a/old.txt"};
    ASSERT_EQ(Tree(root.Path()), old);

    // A new archive that fails half-way leaves the old package as it was.
    MakeZip(job.bodyFile,
            {{"P/a/a.dtx", "new"}, {"P/b/b.dtx", "new"}, {"P/c/c.dtx", "x", false, "Word1234"}});
    EXPECT_EQ(PackageUnpacker().Run(job).outcome, PackageUnpacker::Outcome::EntryFailed);
    EXPECT_EQ(Tree(root.Path()), old);
    EXPECT_EQ(Read(root / "P/a/a.dtx"), "old");

    // A whole one trades places with it in one step and the old one goes.
    MakeZip(job.bodyFile, {{"P/a/a.dtx", "new"}, {"P/b/b.dtx", "new"}});
    RecordingWrites writes(root.Path());
    EXPECT_EQ(PackageUnpacker(writes).Run(job).outcome, PackageUnpacker::Outcome::Unpacked);
    EXPECT_EQ(Tree(root.Path()), (std::vector<std::string>{"P", "P/a", "P/a/a.dtx", "P/b", "P/b/b.dtx"}));
    EXPECT_EQ(Read(root / "P/a/a.dtx"), "new");
    ASSERT_GE(writes.calls.size(), 2u);
    EXPECT_EQ(writes.calls[writes.calls.size() - 2], "exchange .P.unpack <-> P");
}

TEST(PackageUnpacker, ACancelLeavesTheUnpackFolderForTheNextStartsSweep) {
    testsupport::TempDir root;
    RecordingWrites writes(root.Path());
    const PackageUnpacker::Job job = JobIn(root.Path());
    std::vector<librarytest::ZipEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({"P/s" + std::to_string(i) + "/a.dtx", "#TITLE\n"});
    MakeZip(job.bodyFile, entries);
    PackageUnpacker unpacker(writes);
    int closed = 0;
    writes.afterWrite = [&] {
        if (++closed == 5) unpacker.Cancel();
    };
    EXPECT_EQ(unpacker.Run(job).outcome, PackageUnpacker::Outcome::Cancelled);
    EXPECT_EQ(closed, 5) << "nothing written after the cancel";
    EXPECT_TRUE(fs::is_regular_file(root / ".P.unpack/s4/a.dtx")) << "nothing deleted on the way out";
    EXPECT_FALSE(fs::exists(root / "P"));

    EXPECT_GT(library::SweepPackageLeftovers(root.Path(), nullptr), 0);
    EXPECT_EQ(Tree(root.Path()), std::vector<std::string>{});
}

}  // namespace
