// The one file writer: whole contents, the asked-for mode, failures that keep the old file and
// leave no temporary behind, and readers that never see half a file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/AtomicFile.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;

// Runs the atomic writer through success, failure, sudden death and competition, and after each
// looks at the folder as well as the file, since a forgotten temporary is as much a failure as
// wrong contents. Names gives the sorted listing those checks compare with, and ModeOf the
// permission bits. LeftoverOfAKilledWriter forks a child that dies inside a write, which gives the
// cleanup tests a real leftover. Several tests change state of the whole process, such as the
// umask, a resource limit or a signal handler, and put it back before they check results.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the permission bits alone, without the file type. A file that cannot be examined gives 0,
// which matches none of the modes asked for here.
unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

}  // namespace

TEST(AtomicFile, WritesTheWholeContentsAndReplacesTheOld) {
    testsupport::TempDir dir;
    const auto path = dir / "settings.json";
    struct Case {
        std::string bytes;
        const char* why;
    };
    // The order counts, as each case overwrites the file of the one before: the short text follows
    // the long one to show up a leftover tail. The third string needs its length, 3 + 1 + 6 + 1 =
    // 11, or it would end at the NUL.
    const Case cases[] = {
        {"first version, rather long", "a new file"},
        {"short", "a shorter text leaves no tail of the longer one"},
        {std::string("nul\0inside\xff", 11), "bytes are written as they are"},
        {"", "an empty file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = engine::WriteFileAtomic(path, c.bytes);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.error.empty());
        EXPECT_EQ(testsupport::ReadFile(path), c.bytes);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"settings.json"}) << "a temporary was left";
    }
}

TEST(AtomicFile, TheNewFileHasTheAskedModeWhateverTheUmask) {
    testsupport::TempDir dir;
    struct Case {
        unsigned mode;
        mode_t umask;
        const char* why;
    };
    // A plain open would lose the bits set in the umask: 0644 under 0077 would come out as 0600,
    // and 0666 under 0022 as 0644.
    const Case cases[] = {
        {0600, 0022, "owner only"},
        {0644, 0077, "a strict umask does not narrow it"},
        {0666, 0022, "a usual umask does not narrow it either"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto path = dir / ("f" + std::to_string(n++));
        testsupport::WriteFile(path, "old");
        ::chmod(path.c_str(), 0777);  // the old file's mode is not inherited
        // The umask belongs to the whole process, so it is changed for this one call and put back
        // before the ASSERT, which could otherwise leave the test with it still changed.
        const mode_t old = ::umask(c.umask);
        const auto r = engine::WriteFileAtomic(path, "new", c.mode);
        ::umask(old);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(ModeOf(path), c.mode);
    }
}

TEST(AtomicFile, AFailedWriteKeepsWhatWasThereAndLeavesNoTemporary) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain", "plain file");
    fs::create_directories(dir / "folder" / "inside");
    {
        SCOPED_TRACE("the folder is a regular file");
        const auto r = engine::WriteFileAtomic(dir / "plain" / "x.json", "data");
        EXPECT_FALSE(r.ok);
        // rfind with position 0 can match only at the start, so this tests for a prefix. The
        // prefix names the step that failed.
        EXPECT_EQ(r.error.rfind("open: ", 0), 0u) << r.error;
        EXPECT_EQ(testsupport::ReadFile(dir / "plain"), "plain file");
    }
    {
        SCOPED_TRACE("a folder stands where the file should be");
        const auto r = engine::WriteFileAtomic(dir / "folder", "data");
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    }
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder", "plain"}));
}

TEST(AtomicFile, AWriteCutShortKeepsTheOldFile) {
    testsupport::TempDir dir;
    const auto path = dir / "config.json";
    ASSERT_TRUE(engine::WriteFileAtomic(path, "old contents").ok);

    // A file-size limit makes write() fail part way, even for root.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, write() returns an error instead, and that is the path under test.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can be
    // set again without privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Of the 8192 bytes only the first 1024 fit under the limit. Limit and handler are restored
    // right after, before anything else in the process writes a file.
    const auto r = engine::WriteFileAtomic(path, std::string(8192, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("write: ", 0), 0u) << r.error;
    EXPECT_EQ(testsupport::ReadFile(path), "old contents");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"config.json"});
}

TEST(AtomicFile, ConcurrentWritersAndAReaderSeeOnlyWholeFiles) {
    constexpr int kWriters = 4, kWrites = 50;
    testsupport::TempDir dir;
    const auto path = dir / "shared.txt";
    // The file exists before the reader starts, so an empty read can only mean a torn file and
    // never one not yet written.
    ASSERT_TRUE(engine::WriteFileAtomic(path, std::string(100, 'z')).ok);
    // One letter repeated, with a length that no other write has: writer 2 at turn 7 gives 100 +
    // 2000 + 7 = 2107 times 'c'. A mix of two writers shows as a second letter, and the final
    // comparison can tell exactly which write it sees.
    auto contents = [](int writer, int i) {
        return std::string(static_cast<size_t>(100 + writer * 1000 + i), static_cast<char>('a' + writer));
    };
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, failed{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto text = testsupport::ReadFile(path);
            if (text.empty() || text.find_first_not_of(text[0]) != std::string::npos) ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer's number is captured by value because the loop goes on changing w while the
        // threads run; the rest is shared by reference.
        writers.emplace_back([&, w] {
            for (int i = 0; i < kWrites; ++i) {
                if (!engine::WriteFileAtomic(path, contents(w, i)).ok) ++failed;
                // A second path written at the same time proceeds on its own.
                if (!engine::WriteFileAtomic(dir / ("own" + std::to_string(w)), contents(w, i)).ok) ++failed;
            }
        });
    }
    for (auto& t : writers) t.join();
    // Set only after all writers have been joined, so the reader keeps reading for as long as
    // anything is written. It is joined in turn before torn is checked.
    done = true;
    reader.join();

    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    const auto last = testsupport::ReadFile(path);
    bool isALastWrite = false;
    // Which writer comes last is up to the scheduler, but it must be some writer's final turn, 49,
    // since each earlier write is followed by a later one from the same thread.
    for (int w = 0; w < kWriters; ++w) isALastWrite |= last == contents(w, kWrites - 1);
    EXPECT_TRUE(isALastWrite);
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(testsupport::ReadFile(dir / ("own" + std::to_string(w))), contents(w, kWrites - 1));
    }
    EXPECT_EQ(Names(dir.Path()).size(), 1u + kWriters) << "a temporary was left";
}

namespace {

// The temporary file a writer leaves when it is killed half-way: a child whose file-size limit kills
// it (SIGXFSZ) inside the write. Returns the leftover's name.
std::string LeftoverOfAKilledWriter(const fs::path& target) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A child inherits ignored signals. If SIGXFSZ were ignored here, the write would return
        // an error and clean up instead of dying half-way.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small {};
        small.rlim_cur = small.rlim_max = 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The child is meant to die in this call. Should it survive, the _exit below keeps it from
        // going on through the parent's tests, and the parent sees a normal exit and reports it.
        engine::WriteFileAtomic(target, std::string(8192, 'n'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
    for (const auto& name : Names(target.parent_path())) {
        if (name.starts_with("." + target.filename().string() + ".tmp")) return name;
    }
    ADD_FAILURE() << "the killed writer left nothing";
    return {};
}

}  // namespace

TEST(AtomicFile, TheSweepTakesTheTemporariesOfKilledWritersOnly) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "sub");
    const std::string killed = LeftoverOfAKilledWriter(dir / "prefs.json");
    const std::string deeper = LeftoverOfAKilledWriter(dir / "sub" / "Fav.txt");
    ASSERT_FALSE(killed.empty());
    ASSERT_FALSE(deeper.empty());
    // Has the form of a real temporary but carries the id of this running process, so the sweep
    // must leave it.
    const std::string own = ".x.tmp" + std::to_string(::getpid()) + "_7";
    // Near misses of the temporary's name: no leading dot, no number after "tmp", no counter after
    // the underscore, and an ordinary file.
    for (const char* name : {"a.tmp1_2", ".notes.tmpfile", ".b.tmp12_", "keep.txt"})
        testsupport::WriteFile(dir / name, "x");
    testsupport::WriteFile(dir / own, "being written");

    // The second argument is the depth: 1 covers the folder itself, so the leftover in "sub" stays
    // until the call with 2. The result is the number of files removed.
    EXPECT_EQ(engine::SweepAtomicLeftovers(dir.Path(), 1), 1);
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{".b.tmp12_", ".notes.tmpfile", own, "a.tmp1_2", "keep.txt", "sub"}));
    EXPECT_EQ(Names(dir / "sub"), std::vector<std::string>{deeper}) << "one level only";
    EXPECT_EQ(engine::SweepAtomicLeftovers(dir.Path(), 2), 1);
    EXPECT_EQ(Names(dir / "sub"), std::vector<std::string>{});
}

TEST(AtomicFile, LeftoverTemporariesOfEndedWritersAreRemoved) {
    testsupport::TempDir dir;
    // A process that has ended: its id names no running process.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    // Until it is waited for, an ended child stays a zombie and its id is still taken. Only after
    // this does the id name no process.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
        const char* why;
    };
    const Case cases[] = {
        {".Fav.txt.tmp" + dead + "_0", true, "its writer was killed"},
        {".Fav.txt.tmp" + dead + "_17", true, "any counter"},
        {".Fav.txt.tmp" + self + "_0", false, "a write of this process may be under way"},
        {".Fav.txt.tmp" + parent + "_0", false, "its writer still runs"},
        {".Other.txt.tmp" + dead + "_0", false, "another file's"},
        {".Fav.txt.tmpx_0", false, "not a writer's name"},
        {"Fav.txt", false, "the file itself"},
    };
    // All files are laid down before the single call, so it has to pick the two dead writers'
    // files out from among the others.
    for (const auto& c : cases) testsupport::WriteFile(dir / c.name, "x");
    EXPECT_EQ(engine::RemoveLeftoverTemporaries(dir / "Fav.txt"), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed);
    }
}
