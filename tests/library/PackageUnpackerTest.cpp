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
#include <optional>
#include <string>
#include <vector>

#include "engine/io/FileSync.h"
#include "engine/io/ZipArchive.h"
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
    // Names in `calls` are made relative to this root, so it has to be the same path that the
    // job's files are built from.
    explicit RecordingWrites(fs::path root) : m_Root(std::move(root)) {}

    std::vector<std::string> calls;
    // Compared with the recorded name, so it holds a path such as ".P.unpack/a/a.dtx". The empty
    // default matches no file below the root, and each sync then goes to the system.
    std::string failSync;
    std::function<void()> afterWrite;
    uintmax_t largest = 0;

    // Creating a file leaves no line. A file appears in `calls` when it is closed, so "write"
    // stands for a file whose bytes have all been handed over.
    std::FILE* Create(const fs::path& file) override { return m_Real.Create(file); }
    int Close(std::FILE* stream, const fs::path& file) override {
        // The line is added before the real call, so a call that fails is recorded too.
        calls.push_back("write " + Name(file));
        const int rc = m_Real.Close(stream, file);
        std::error_code ec;
        // Measured after the close, when the stream's buffered bytes have reached the file. If the
        // size cannot be read, file_size returns the largest uintmax_t, so a missing file breaks
        // an upper-bound check instead of passing it.
        largest = std::max(largest, fs::file_size(file, ec));
        // Calling an empty std::function throws, and most tests here leave the hook unset.
        if (afterWrite) afterWrite();
        return rc;
    }
    int SyncFile(const fs::path& file) override {
        calls.push_back("sync " + Name(file));
        // The error is returned without a real sync, but after the line was added, so a test can
        // see that the failed sync was the last call.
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
    // Works on the text of the paths alone, so it also names files that do not exist yet or have
    // just been moved. The root itself becomes ".", which is why its sync reads "sync folder .".
    std::string Name(const fs::path& p) const { return p.lexically_relative(m_Root).generic_string(); }

    fs::path m_Root;
    engine::IFileWrites& m_Real = engine::SystemFileWrites();
};

// A file that cannot be opened reads as an empty string, so comparing with expected text fails
// without a separate check for existence.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs one whole unpack in its constructor, so a test body only looks at the outcome. `root` must
// stay before `writes`, whose initialiser uses its path: members are initialised in the order they
// are declared.
struct Unpack {
    testsupport::TempDir root;
    RecordingWrites writes{root.Path()};
    PackageUnpacker::Result result;

    explicit Unpack(const std::string& failSync = {}) {
        // Has to be set before Run, which makes all its syncs inside this constructor.
        writes.failSync = failSync;
        // The archive goes to the job's body file, the ".part" name. "P/b" has no entry of its own
        // and holds just another folder, so the run also shows that folders known from a file's
        // path alone are created and synced.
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
    // The whole list is compared, so an added, missing or reordered call fails. Folders come child
    // before parent: "b/sub" before "b", and both "a" and "b" before ".P.unpack". The rename waits
    // for all of these, because after it the name "P" claims a complete package.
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
    // The archive is gone although no recorded line says so: deletions do not pass through the
    // recorded calls.
    EXPECT_FALSE(fs::exists(u.root / "P.zip"));
}

TEST(PackageUnpacker, AFileThatCannotBeSyncedKeepsThePackageFolderAway) {
    // The second of the three files fails. "set.def" is synced before it, while "b.ogg", the
    // folder syncs and the rename should never be reached.
    Unpack u(".P.unpack/a/a.dtx");
    EXPECT_EQ(u.result.outcome, PackageUnpacker::Outcome::EntryFailed);
    EXPECT_EQ(u.result.error, EIO);
    // The result names the entry as the archive does, below "P", whereas the recording uses its
    // place on disk below ".P.unpack".
    EXPECT_EQ(u.result.lastEntry, "P/a/a.dtx");
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(u.writes.calls.empty());
    EXPECT_EQ(u.writes.calls.back(), "sync .P.unpack/a/a.dtx") << "nothing after the failed sync";
    EXPECT_FALSE(fs::exists(u.root / "P"));
    // A failed run removes its own unpack folder, unlike a cancelled one, which leaves it for the
    // sweep.
    EXPECT_FALSE(fs::exists(u.root / ".P.unpack"));
}

// Everything below the root, as relative names.
std::vector<std::string> Tree(const fs::path& root) {
    // Names with a leading dot are listed as well, so a forgotten ".P.unpack" shows up in each
    // comparison with an expected tree.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).generic_string());
    // The directory iterator gives entries in no specified order. Sorting makes the result
    // comparable with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

// Leaves the job's limits at their defaults. A test that needs others changes them on the returned
// job before Run.
PackageUnpacker::Job JobIn(const fs::path& root) {
    return {root / "P.zip.part", root / "P.zip", root, "P", "", "{0}"};
}

TEST(PackageUnpacker, ArchivesThatDeclareTooMuchAreRefusedBeforeAnythingIsWritten) {
    using Outcome = PackageUnpacker::Outcome;
    // Lifts all three limits, so that the free space is the one thing left to refuse the archive.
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
             // The bound is inclusive, which gives one entry too many: a limit of 1000 would make
             // "P/0" to "P/1000", 1001 entries. Reading the limit from the job keeps the case
             // right when the default changes.
             for (uint64_t i = 0; i <= limits.maxEntries; ++i)
                 entries.push_back({"P/" + std::to_string(i), "x"});
             MakeZip(zip, entries);
         }},
        {"sizes that add up past the limit", Outcome::TooLarge,
         [](const fs::path& zip, PackageUnpacker::Limits&) {
             MakeZip(zip, {{"P/a", "a"}, {"P/b", "b"}, {"P/c", "c"}, {"P/d", "d"}, {"P/e", "e"}});
             // Each entry holds one byte but declares 1 GiB. The five add up to 5,368,709,120
             // bytes, more than 32 bits hold, so a sum kept in 32 bits would wrap. The expected
             // outcome also shows that the total is judged before the ratio.
             for (const char* name : {"P/a", "P/b", "P/c", "P/d", "P/e"}) Declare(zip, name, 1u << 30);
         }},
        {"far more unpacked than any song package deflates to", Outcome::AbsurdRatio,
         [](const fs::path& zip, PackageUnpacker::Limits&) {
             // The sizes are genuine here: 16 MiB of zeros deflate at about a thousand to one. The
             // small chart beside them does not hide the ratio.
             MakeZip(zip, {{"P/a.dtx", "#TITLE a\n"}, {"P/zeros.ogg", std::string(16 << 20, '\0')}});
         }},
        {"more than the free space", Outcome::NoRoom,
         [unlimited](const fs::path& zip, PackageUnpacker::Limits& limits) {
             limits = unlimited;
             // The largest size a header holds without the 64-bit extension.
             constexpr uint32_t most = UINT32_MAX - 1;
             const uintmax_t free = fs::space(zip.parent_path()).available;
             // The division rounds down, so one more entry already exceeds the free space and the
             // second leaves a margin of nearly 4 GiB should space be freed meanwhile. With
             // 100,000,000,000 bytes free it gives 23 + 2 = 25 entries, declaring 107,374,182,350
             // bytes.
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
        // Takes the job's own limits by reference, so a case that changes them affects the run
        // below.
        c.make(job.bodyFile, job.limits);
        PackageUnpacker unpacker(writes);
        const auto result = unpacker.Run(job);
        EXPECT_EQ(result.outcome, c.outcome) << result.message;
        // Only the lack of space carries a system error code. The other refusals are the
        // unpacker's own decisions and report 0.
        EXPECT_EQ(result.error, c.outcome == Outcome::NoRoom ? ENOSPC : 0);
        // Looks for "write" lines alone, because syncing and renaming the archive itself is
        // allowed before the refusal.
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
    // The stream still inflates to 8,388,608 bytes while both headers now say 10. The declared
    // total is tiny, so the checks made beforehand pass and the limit has to hold during the
    // inflating.
    Declare(job.bodyFile, "P/bgm.ogg", 10);
    PackageUnpacker unpacker(writes);
    const auto result = unpacker.Run(job);
    EXPECT_EQ(result.outcome, PackageUnpacker::Outcome::Overran) << result.message;
    EXPECT_EQ(result.lastEntry, "P/bgm.ogg");
    // The chart in front of it has 9 bytes, so the bound of 10 holds for both files.
    EXPECT_LE(writes.largest, 10u) << "no byte past the declared size reaches the disk";
    EXPECT_EQ(Tree(root.Path()), std::vector<std::string>{});
}

TEST(PackageUnpacker, ANewPackageTakesTheOldOnesPlaceOnlyWhenWhole) {
    testsupport::TempDir root;
    const PackageUnpacker::Job job = JobIn(root.Path());
    MakeZip(job.bodyFile, {{"P/a/a.dtx", "old"}, {"P/a/old.txt", "only in the old"}});
    // The run uses up its archive, as the tree below shows, so each later step makes a new one at
    // the same path.
    ASSERT_EQ(PackageUnpacker().Run(job).outcome, PackageUnpacker::Outcome::Unpacked);
    const std::vector<std::string> old = {"P", "P/a", "P/a/a.dtx", "P/a/old.txt"};
    ASSERT_EQ(Tree(root.Path()), old);

    // A new archive that fails half-way leaves the old package as it was.
    MakeZip(job.bodyFile,
            {{"P/a/a.dtx", "new"}, {"P/b/b.dtx", "new"}, {"P/c/c.dtx", "x", false, "Word1234"}});
    // The first two entries can be read and the encrypted third one cannot, so the failure comes
    // when part of the new package has already been unpacked.
    EXPECT_EQ(PackageUnpacker().Run(job).outcome, PackageUnpacker::Outcome::EntryFailed);
    EXPECT_EQ(Tree(root.Path()), old);
    EXPECT_EQ(Read(root / "P/a/a.dtx"), "old");

    // A whole one trades places with it in one step and the old one goes.
    MakeZip(job.bodyFile, {{"P/a/a.dtx", "new"}, {"P/b/b.dtx", "new"}});
    RecordingWrites writes(root.Path());
    EXPECT_EQ(PackageUnpacker(writes).Run(job).outcome, PackageUnpacker::Outcome::Unpacked);
    // "P/a/old.txt" is gone: the new folder replaces the old one and is not merged into it.
    EXPECT_EQ(Tree(root.Path()), (std::vector<std::string>{"P", "P/a", "P/a/a.dtx", "P/b", "P/b/b.dtx"}));
    EXPECT_EQ(Read(root / "P/a/a.dtx"), "new");
    // Guards the index below, since size() - 2 would wrap round to a huge number for a shorter
    // list.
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
        // Cancels while Run is still going, right after the fifth file is closed. Entries count
        // from s0, so that file is "s4/a.dtx", which the check below looks for.
        if (++closed == 5) unpacker.Cancel();
    };
    EXPECT_EQ(unpacker.Run(job).outcome, PackageUnpacker::Outcome::Cancelled);
    EXPECT_EQ(closed, 5) << "nothing written after the cancel";
    EXPECT_TRUE(fs::is_regular_file(root / ".P.unpack/s4/a.dtx")) << "nothing deleted on the way out";
    EXPECT_FALSE(fs::exists(root / "P"));

    // The sweep reports how much it removed. A result above 0 shows that it, and not the cancelled
    // run, emptied the root.
    EXPECT_GT(library::SweepPackageLeftovers(root.Path(), nullptr), 0);
    EXPECT_EQ(Tree(root.Path()), std::vector<std::string>{});
}

// Rewrites the archive's end as a 64-bit archive has it: a 64-bit end record and its locator before
// an end record whose fields say "see the 64-bit record".
void EndAsZip64(const fs::path& zip) {
    std::string bytes = testsupport::ReadFile(zip);
    // A failed ASSERT returns from this helper alone and the calling test goes on, though it is
    // marked as failed.
    ASSERT_GE(bytes.size(), 22u);
    // An end record without a comment has 22 bytes and is the last thing in the file.
    const size_t end = bytes.size() - 22;
    ASSERT_EQ(bytes.compare(end, 4, "PK\x05\x06"), 0) << "an end record without a comment";
    const auto le = [&](size_t at, int n) {
        uint64_t v = 0;
        // Goes from the highest byte down, because the format stores the lowest first: the bytes
        // 03 00 give 3. The cast to an unsigned byte keeps values from 0x80 up from being
        // sign-extended.
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    const uint64_t count = le(end + 10, 2), size = le(end + 12, 4), offset = le(end + 16, 4);
    std::string out = bytes.substr(0, end);
    const auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The locator has to point at the 64-bit record, so its position is taken before any of it is
    // appended.
    const uint64_t record = out.size();
    // The size field counts what follows it: 2 + 2 + 4 + 4 bytes here and four 8-byte numbers on
    // the next line make 44.
    put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
    put(count, 8), put(count, 8), put(size, 8), put(offset, 8);
    put(0x07064b50, 4), put(0, 4), put(record, 8), put(1, 4);
    // Count, size and offset are filled with ones, which sends a reader to the 64-bit record. A
    // reader that ignored this would report 65,535 entries instead of 3.
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xFFFF, 2), put(0xFFFF, 2);
    put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(0, 2);
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the caller opens it.
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << out;
}

TEST(ZipArchive, TheDeclaredCountIsReadFromTheEndRecordAlone) {
    testsupport::TempDir dir;
    const auto many = [](int n) {
        std::vector<librarytest::ZipEntry> entries;
        for (int i = 0; i < n; ++i) entries.push_back({"P/" + std::to_string(i), ""});
        return entries;
    };
    struct Case {
        const char* why;
        std::function<void(const fs::path&)> make;
        std::optional<uint64_t> count;
    };
    const Case cases[] = {
        {"a small archive", [&](const fs::path& f) { MakeZip(f, many(3)); }, 3},
        {"the count in the 64-bit record",
         [&](const fs::path& f) {
             MakeZip(f, many(3));
             EndAsZip64(f);
         },
         3},
        {"an archive with a comment",
         [&](const fs::path& f) {
             MakeZip(f, many(2));
             zip_t* z = zip_open(f.c_str(), 0, nullptr);
             ASSERT_NE(z, nullptr);
             // The comment follows the end record and moves its start to 322 bytes before the end
             // of the file, so the reader has to search backwards for it.
             const std::string comment(300, 'c');
             ASSERT_EQ(zip_set_archive_comment(z, comment.data(), static_cast<zip_uint16_t>(comment.size())),
                       0);
             ASSERT_EQ(zip_close(z), 0);
         },
         2},
        {"no archive", [](const fs::path& f) { testsupport::WriteFile(f, std::string(5000, 'x')); },
         std::nullopt},
        {"an archive cut before its end",
         [&](const fs::path& f) {
             MakeZip(f, many(3));
             // Leaves 12 of the end record's 22 bytes. Its signature is still there, but the
             // record is incomplete and must not yield a count.
             fs::resize_file(f, fs::file_size(f) - 10);
         },
         std::nullopt},
        {"an empty file", [](const fs::path& f) { testsupport::WriteFile(f, ""); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path file = dir / "a.zip";
        c.make(file);
        EXPECT_EQ(engine::ZipArchive::DeclaredCount(file), c.count);
        // The reader of the whole directory agrees.
        std::string error;
        const auto archive = engine::ZipArchive::Open(file, "", error);
        // A failed open is turned into an empty optional, so both readers are held to the same
        // expectation, for broken files too.
        EXPECT_EQ(archive ? std::optional<uint64_t>(archive->Count()) : std::nullopt, c.count) << error;
    }
}

}  // namespace
