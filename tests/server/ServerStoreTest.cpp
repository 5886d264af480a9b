// The server's database on its own: owner-only files from the first moment, writes committed in
// groups, error reports stored in batches, and a database of the first release opened as it is.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/PrivateFiles.h"
#include "server/ServerDatabase.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "server/SessionToken.h"
#include "support/TestApp.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Gives just the permission bits. If stat fails, the expectation reports the path and the zeroed
// struct makes the result 0, which matches none of the modes the tests look for.
unsigned ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// Everything created in a folder from now on, and whether its rights were changed after it
// was made.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder) {
        // Non-blocking, so that Created can read until the queue is empty and return instead of
        // waiting for the next event.
        m_Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(m_Fd, 0);
        // IN_CREATE reports new names and IN_ATTRIB reports changes such as a chmod. Events from
        // before this call are not seen, so the watch must be set up before the code under test
        // runs.
        EXPECT_GE(::inotify_add_watch(m_Fd, folder.c_str(), IN_CREATE | IN_ATTRIB), 0);
    }
    ~FolderWatch() { ::close(m_Fd); }

    // Name -> whether an attribute change followed its creation.
    std::map<std::string, bool> Created() {
        // The buffer is read through inotify_event pointers, so it needs the alignment of that
        // type.
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(m_Fd, buf, sizeof buf);
            // An empty queue makes the non-blocking read return -1, which is the normal way out of
            // the loop.
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // An event about the watched folder itself has no name and a length of 0.
                const std::string name = e->len ? e->name : "";
                // emplace leaves an existing entry alone, so a name created a second time keeps a
                // change already noted.
                if (e->mask & IN_CREATE) m_Created.emplace(name, false);
                // Only names whose creation was seen are marked. Changes to the folder itself or
                // to files that were there before the watch are passed over.
                if ((e->mask & IN_ATTRIB) && m_Created.count(name)) m_Created[name] = true;
                // Records vary in length: a fixed header, then `len` bytes of name with padding.
                // With a header of 16 bytes and a `len` of 16, the next record starts 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_Created;
    }

private:
    int m_Fd = -1;
    // Kept between calls, because the kernel hands out each event once.
    std::map<std::string, bool> m_Created;
};

// Sets the umask for a scope; a test process of its own runs each test.
struct UmaskScope {
    // umask returns the mask it replaces, which the destructor puts back. The mask belongs to the
    // whole process, so it also affects files made by other threads during the scope.
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

// Results differ in their score alone, so the tests can recognise stored rows by it.
server::STResult Result(int score) {
    server::STResult r;
    r.md5 = "0123456789ABCDEF0123456789ABCDEF";
    r.title = "Thunder";
    r.fullCredit = 1000;
    r.score = score;
    r.grade = "C";
    r.expGain = 20;
    r.timeStr = "2024-01-02 03:04:05";
    return r;
}

}  // namespace

TEST(ServerStore, TheDataFolderAndTheDatabaseAreOwnerOnlyFromTheStart) {
    testsupport::TempDir dir;
    UmaskScope open(0);  // nothing is taken away by the umask: the modes given decide
    const auto folder = dir / "data";
    std::string error;
    ASSERT_TRUE(server::CreatePrivateFolder(folder, error)) << error;
    EXPECT_EQ(ModeOf(folder), 0700u);

    // Set up after the folder exists and before the store opens, so that the creation of the
    // database file is among the events.
    FolderWatch watch(folder);
    const auto file = folder / ServerSettings::databaseName;
    {
        auto store = ServerStore::Open(file, error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Login("device-a", "", server::TokenHash("t")));  // writes the -wal and -shm
        // Checked while the store is open: SQLite normally removes the -wal and -shm when the last
        // connection closes.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_EQ(ModeOf(file.string() + suffix), 0600u) << suffix;
        }
        // SQLite makes the -wal and -shm with the database's own mode, which is 0600 as it is created.
        const auto created = watch.Created();
        ASSERT_TRUE(created.count(ServerSettings::databaseName));
        // The mode of 0600 seen above could also come from a later chmod, which would leave a
        // moment when others can open the file. The missing attribute event shows that it was
        // created that way.
        EXPECT_FALSE(created.at(ServerSettings::databaseName)) << "made wider first and narrowed after";
    }

    // The settings file in the same folder is owner-only as well.
    const auto build = dir / "BuildSettings.json";
    testsupport::WriteFile(build, R"({"serverKey":"Build-Key-16-chr"})");
    ASSERT_TRUE(ServerSettings::LoadOrCreate(dir / "fresh", build, error)) << error;
    EXPECT_EQ(ModeOf(dir / "fresh"), 0700u);
    EXPECT_EQ(ModeOf(dir / "fresh" / ServerSettings::fileName), 0600u);
}

TEST(ServerStore, AFileLeftWithWiderRightsIsNarrowed) {
    testsupport::TempDir dir;
    const auto file = dir / "old.db";
    // SQLite takes an empty file for a new, empty database, so the open can succeed on it.
    testsupport::WriteFile(file, "");
    // chmod sets the starting mode exactly, whatever the umask of the test process is.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    std::string error;
    auto store = ServerStore::Open(file, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(ModeOf(file), 0600u);
}

TEST(ServerStore, WritesWaitingTogetherShareOneCommit) {
    testsupport::TempDir dir;
    std::string error;
    auto store = ServerStore::Open(dir / "s.db", error);
    ASSERT_TRUE(store) << error;
    const auto login = store->Login("device-a", "", server::TokenHash("t"));
    ASSERT_TRUE(login);

    // Another writer holds the database while the reports queue up behind the first one.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "s.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write. Until
    // the COMMIT below, the store cannot write to the file.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Read after the login, so that the login's own commit is not counted.
    const uint64_t before = store->CommitCount();
    constexpr int n = 64;
    std::atomic<int> stored{0}, failed{0};
    for (int i = 0; i < n; ++i) {
        // The callback refers to the local counters, which are atomic because it may run on
        // another thread. Flush must come before they go out of scope.
        store->RecordResultAsync(login->account.uid, Result(100 + i),
                                 [&](std::optional<server::STAccount> a) { (a ? stored : failed)++; });
    }
    EXPECT_EQ(stored + failed, 0) << "nothing is acknowledged before its commit";
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    store->Flush();

    EXPECT_EQ(stored, n);
    EXPECT_EQ(failed, 0);
    // A writer that has already picked up the first report waits for the lock with that one, and
    // the other 63 share the next commit. If all 64 were picked up together it is one commit,
    // hence "at most".
    EXPECT_LE(store->CommitCount() - before, 2u) << "the first report alone, then all the others together";
    servertest::ServerDatabase db(dir / "s.db");
    // Scores run from 100 to 163, so the expected row is "64", "163". It is read over a connection
    // of its own and thus shows what was committed.
    EXPECT_EQ(db.Rows("SELECT COUNT(*), MAX(score) FROM results WHERE uid = ?1", login->account.uid),
              (Rows{{std::to_string(n), std::to_string(100 + n - 1)}}));
    // WAL mode is recorded in the database file, so this separate connection reports it as well.
    // The 0 has no parameter to go to.
    EXPECT_EQ(db.Rows("PRAGMA journal_mode", 0), (Rows{{"wal"}}));
}

TEST(ServerStore, OneFailingWriteDoesNotUndoTheOthersOfItsGroup) {
    testsupport::TempDir dir;
    std::string error;
    auto store = ServerStore::Open(dir / "s.db", error);
    ASSERT_TRUE(store) << error;
    const auto login = store->Login("device-a", "", server::TokenHash("t"));
    ASSERT_TRUE(login);
    std::atomic<int> stored{0}, failed{0};
    auto count = [&](std::optional<server::STAccount> a) { (a ? stored : failed)++; };
    // The failing write sits between two good ones, so the test covers both a write before the
    // failure and one after it in the group.
    store->RecordResultAsync(login->account.uid, Result(1), count);
    store->RecordResultAsync(login->account.uid + 1000, Result(2), count);  // no such account
    store->RecordResultAsync(login->account.uid, Result(3), count);
    store->Flush();
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(failed, 1);
    servertest::ServerDatabase db(dir / "s.db");
    // Ordered by id, the scores 1 and 3 also show that the writes kept the order in which they
    // were queued.
    EXPECT_EQ(db.Rows("SELECT score FROM results WHERE uid = ?1 ORDER BY id", login->account.uid),
              (Rows{{"1"}, {"3"}}));
}

TEST(ServerStore, ErrorReportsAreStoredInOneBatch) {
    testsupport::TempDir dir;
    std::string error;
    auto store = ServerStore::Open(dir / "s.db", error);
    ASSERT_TRUE(store) << error;
    // Taken after the open, so that commits made while setting up the database do not count.
    const uint64_t before = store->CommitCount();
    for (int i = 0; i < 5; ++i) {
        // True here means that the report was accepted. Whether it was stored is checked after the
        // Flush.
        EXPECT_TRUE(store->AddFeedback({"err " + std::to_string(i), "trace", "ANDROID", "1", "now"}));
        // A burst comes over some time: the first report must not go out alone.
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    store->Flush();
    // If the first report were written during the pause after it, the other four would need a
    // second commit and the difference would be 2.
    EXPECT_EQ(store->CommitCount() - before, 1u);
    servertest::ServerDatabase db(dir / "s.db");
    // Rows binds one integer, so the condition on id gives it a place; with 0 it lets all the
    // reports through.
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM feedback WHERE id >= ?1", 0), (Rows{{"5"}}));
}

// The old tables are written out in SQL and not made through the store, so that they keep the old
// layout when the store changes.
TEST(ServerStore, ADatabaseOfTheFirstReleaseKeepsItsAccountsAndTokens) {
    testsupport::TempDir dir;
    const auto file = dir / "old.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The table holds the hash of the token and not the token itself, so the lookup below uses the
    // same hash.
    const std::string hash = server::TokenHash("old-token");
    // The account is the first row of an empty table and gets uid 1, which is the uid that the
    // token row names.
    const std::string sql =
        "CREATE TABLE accounts(uid INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL,"
        " mobile TEXT NOT NULL DEFAULT '', nickname TEXT NOT NULL DEFAULT '', exp INTEGER NOT NULL DEFAULT 0,"
        " level INTEGER NOT NULL DEFAULT 1, upgrad_exp INTEGER NOT NULL DEFAULT 100,"
        " created TEXT NOT NULL DEFAULT (datetime('now', 'localtime')));"
        "CREATE TABLE tokens(token_hash TEXT PRIMARY KEY,"
        " uid INTEGER NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE);"
        "INSERT INTO accounts(uuid, mobile, nickname) VALUES('device-a', '13800001111', 'Old');"
        "INSERT INTO tokens VALUES('" +
        hash + "', 1);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the store opens the file, so that no second connection is in the way.
    sqlite3_close(db);

    std::string error;
    auto store = ServerStore::Open(file, error);
    ASSERT_TRUE(store) << error;
    const auto token = store->Token(hash);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->uid, 1);
    EXPECT_TRUE(token->verified) << "tokens issued before verification existed stay valid";
    // Same device and same mobile number with a new token. The nickname "Old" shows that the
    // existing account was found and no new one made.
    const auto again = store->Login("device-a", "13800001111", server::TokenHash("new"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->account.nickname, "Old");
    EXPECT_FALSE(again->pending) << "the account's own device";
}
