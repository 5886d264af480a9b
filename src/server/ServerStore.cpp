// SQLite storage of the local game server. Statements are fixed texts with bound parameters only.
#include "server/ServerStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <unordered_map>

#include "engine/Log.h"
#include "server/PrivateFiles.h"

using server::STAccount;
using server::STFeedback;
using server::STGradeRecord;
using server::STLogin;
using server::STResult;
using server::STScoreRow;
using server::STSkillRow;
using server::STToken;

namespace {

// Open runs this at each start, so it has to be harmless on a database that has the tables
// already; IF NOT EXISTS does not add columns to an older table. The trims elsewhere order results
// and feedback by id, which AUTOINCREMENT keeps rising without reuse. song_ranks holds one row per
// account and md5, the key that the upsert in RecordResultNow conflicts on.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
    uid INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT NOT NULL,
    mobile TEXT NOT NULL DEFAULT '',
    nickname TEXT NOT NULL DEFAULT '',
    exp INTEGER NOT NULL DEFAULT 0,
    level INTEGER NOT NULL DEFAULT 1,
    upgrad_exp INTEGER NOT NULL DEFAULT 100,
    created TEXT NOT NULL DEFAULT (datetime('now', 'localtime')));
CREATE INDEX IF NOT EXISTS accounts_uuid ON accounts(uuid);
CREATE INDEX IF NOT EXISTS accounts_mobile ON accounts(mobile);
CREATE TABLE IF NOT EXISTS tokens(
    token_hash TEXT PRIMARY KEY,
    uid INTEGER NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
    device TEXT NOT NULL DEFAULT '',
    verified INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS tokens_uid ON tokens(uid);
CREATE TABLE IF NOT EXISTS account_devices(
    uid INTEGER NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
    uuid TEXT NOT NULL,
    PRIMARY KEY(uid, uuid));
CREATE TABLE IF NOT EXISTS results(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid INTEGER NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
    song_id INTEGER NOT NULL,
    md5 TEXT NOT NULL,
    title TEXT NOT NULL,
    dtx_label TEXT NOT NULL,
    dlevel TEXT NOT NULL,
    full_credit INTEGER NOT NULL,
    score INTEGER NOT NULL,
    fever_score INTEGER NOT NULL,
    max_combo INTEGER NOT NULL,
    perfect INTEGER NOT NULL,
    good INTEGER NOT NULL,
    miss INTEGER NOT NULL,
    accurate INTEGER NOT NULL,
    stable INTEGER NOT NULL,
    game_time REAL NOT NULL,
    touch_mode INTEGER NOT NULL,
    is_cheat INTEGER NOT NULL,
    device_name TEXT NOT NULL,
    grade TEXT NOT NULL,
    played TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS results_uid ON results(uid, id);
CREATE TABLE IF NOT EXISTS song_ranks(
    uid INTEGER NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
    md5 TEXT NOT NULL,
    song_id INTEGER NOT NULL,
    title TEXT NOT NULL,
    dtx_label TEXT NOT NULL,
    score INTEGER NOT NULL,
    grade TEXT NOT NULL,
    accurate INTEGER NOT NULL,
    stable INTEGER NOT NULL,
    played TEXT NOT NULL,
    PRIMARY KEY(uid, md5));
CREATE INDEX IF NOT EXISTS song_ranks_song ON song_ranks(song_id, score DESC);
CREATE INDEX IF NOT EXISTS song_ranks_score ON song_ranks(score DESC);
CREATE TABLE IF NOT EXISTS feedback(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    err TEXT NOT NULL,
    trace TEXT NOT NULL,
    platform TEXT NOT NULL,
    ver TEXT NOT NULL,
    received TEXT NOT NULL);
)sql";

// Columns added since the first release, for databases made before them.
const struct {
    const char* table;
    const char* column;
    // SQLite adds a NOT NULL column to an existing table only with a DEFAULT that is not null.
    // Rows from before the change thereby get an empty device and count as verified.
    const char* add;
} kAddedColumns[] = {
    {"tokens", "device", "ALTER TABLE tokens ADD COLUMN device TEXT NOT NULL DEFAULT '';"},
    {"tokens", "verified", "ALTER TABLE tokens ADD COLUMN verified INTEGER NOT NULL DEFAULT 1;"},
};
// Kept out of kSchema because tokens.device may not exist until the added columns are in place,
// and indexing a missing column fails.
const char* const kLateIndexes = "CREATE INDEX IF NOT EXISTS tokens_device ON tokens(uid, device);";

}  // namespace

// The prepared statements of one connection, kept for its life: preparing costs more than most of
// the statements take to run. Keyed by the address of the statement's text, a literal.
class ServerStore::Statements {
public:
    explicit Statements(sqlite3* db) : m_Db(db) {}
    // Has to run before sqlite3_close, which refuses to close a connection that still has
    // statements. Entries whose prepare failed hold nullptr, which sqlite3_finalize accepts.
    ~Statements() {
        for (auto& [sql, entry] : m_Cached) sqlite3_finalize(entry.stmt);
    }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    sqlite3* Db() const { return m_Db; }
    // The statement of that text, ready to bind; nullptr when it does not prepare. `cached` tells
    // whether it must be given back rather than finalized (one in use already gives a fresh one).
    sqlite3_stmt* Take(const char* sql, bool& cached) {
        // The lookup compares pointers, not characters, so a text built at run time must not be
        // passed: its address could later belong to another text and fetch the wrong statement.
        auto& entry = m_Cached[sql];
        // If the shared statement is busy, as in a nested use of the same text, the caller gets
        // one of its own, so the outer one's rows and bindings are not disturbed.
        cached = !entry.inUse;
        if (cached && entry.stmt) {
            entry.inUse = true;
            return entry.stmt;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_Db, sql, -1, cached ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr) !=
            SQLITE_OK) {
            engine::Log::Error(std::string("server database: cannot prepare a statement: ") +
                               sqlite3_errmsg(m_Db));
            sqlite3_finalize(stmt);
            cached = false;
            return nullptr;
        }
        if (cached) entry = {stmt, true};
        return stmt;
    }
    // The reset ends the statement's read, which would otherwise hold its view of the database
    // open; clearing the bindings releases the copied texts. Only a statement taken with cached
    // true may come here.
    void GiveBack(const char* sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_Cached[sql].inUse = false;
    }

private:
    struct Entry {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    sqlite3* m_Db;
    std::unordered_map<const char*, Entry> m_Cached;
};

namespace {

// One prepared statement of a connection's cache; values are bound by position (1-based).
class Statement {
public:
    Statement(ServerStore::Statements& cache, const char* sql)
        : m_Cache(cache), m_Sql(sql), m_Db(cache.Db()), m_Stmt(cache.Take(sql, m_Cached)) {}
    ~Statement() {
        if (!m_Stmt) return;
        if (m_Cached) {
            m_Cache.GiveBack(m_Sql, m_Stmt);
        } else {
            sqlite3_finalize(m_Stmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_Stmt != nullptr; }
    // A failed bind is remembered rather than returned, so calls can be chained and Step refuses
    // to run. Callers write int64_t{...} around an int because a plain int fits this overload and
    // the double one equally and would not compile.
    Statement& Bind(int i, int64_t v) {
        if (m_Stmt && sqlite3_bind_int64(m_Stmt, i, v) != SQLITE_OK) m_BindFailed = true;
        return *this;
    }
    Statement& Bind(int i, double v) {
        if (m_Stmt && sqlite3_bind_double(m_Stmt, i, v) != SQLITE_OK) m_BindFailed = true;
        return *this;
    }
    Statement& Bind(int i, std::string_view v) {
        if (m_Stmt && sqlite3_bind_text(m_Stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) !=
                          SQLITE_OK) {
            m_BindFailed = true;
        }
        return *this;
    }
    // SQLITE_ROW: true with a row; false when done or on an error (then Failed() tells).
    bool Step() {
        if (!m_Stmt || m_BindFailed) {
            m_Failed = true;
            return false;
        }
        const int rc = sqlite3_step(m_Stmt);
        if (rc == SQLITE_ROW) return true;
        // SQLITE_DONE is the normal end and leaves Failed() as it was, which is how a caller tells
        // "no row" from an error.
        if (rc != SQLITE_DONE) {
            m_Failed = true;
            engine::Log::Error(std::string("server database: ") + sqlite3_errmsg(m_Db));
        }
        return false;
    }
    // Runs a statement that returns no rows; true when it succeeded.
    bool Run() {
        while (Step()) {
        }
        return !m_Failed;
    }
    bool Failed() const { return m_Failed; }
    int64_t Int(int col) const { return sqlite3_column_int64(m_Stmt, col); }
    std::string Text(int col) const {
        // The text is fetched before its length, since fetching may convert the value and change
        // the byte count. With the length given, a NUL byte inside does not cut the text; NULL
        // becomes an empty one.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_Stmt, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_Stmt, col))) : std::string();
    }

private:
    ServerStore::Statements& m_Cache;
    const char* m_Sql;
    sqlite3* m_Db;
    // Must stay declared before m_Stmt: members are initialised in this order, and were it later,
    // its own initialiser would put false over what Take has written, and the cached statement
    // would be finalized.
    bool m_Cached = false;
    sqlite3_stmt* m_Stmt = nullptr;
    bool m_BindFailed = false;
    bool m_Failed = false;
};

// Unlike a Statement, sqlite3_exec runs each statement of a text in turn, which kSchema needs. The
// message can be null even on an error, and sqlite3_free accepts null.
bool ExecOn(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        engine::Log::Error(std::string("server database: ") + (message ? message : sqlite3_errstr(rc)));
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
    // Open calls this before the store has a cache of its own. This one is declared before q so
    // that q is destroyed first.
    ServerStore::Statements cache(db);
    Statement q(cache, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    q.Bind(1, std::string_view(table)).Bind(2, std::string_view(column));
    return q.Step();
}

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// An account without a nickname, as LoginNow creates them, shows as "Player 7" for uid 7.
std::string DisplayName(const std::string& nickname, int64_t uid) {
    return nickname.empty() ? "Player " + std::to_string(uid) : nickname;
}

// nullopt covers both a missing account and a database error. The record is computed from
// song_ranks on each call. On the write connection it includes the changes of the running
// transaction.
std::optional<STAccount> LoadAccount(ServerStore::Statements& db, int64_t uid) {
    Statement q(db, "SELECT uid, mobile, nickname, exp, level, upgrad_exp FROM accounts WHERE uid = ?1");
    q.Bind(1, uid);
    if (!q.Step()) return std::nullopt;
    STAccount a;
    a.uid = q.Int(0);
    a.mobile = q.Text(1);
    a.nickname = q.Text(2);
    a.exp = ClampInt(q.Int(3));
    a.level = ClampInt(q.Int(4));
    a.upgradExp = ClampInt(q.Int(5));
    // grade = 'SS' is 1 or 0 in SQLite, so SUM counts matches: SS, S, SS gives 2 and 1. Averages
    // are rounded, so accurate values 92 and 93 give 92.5 and then 93. The column order is the
    // order in which the record is filled below.
    Statement r(
        db,
        "SELECT SUM(grade = 'SS'), SUM(grade = 'S'), SUM(grade = 'A'), SUM(grade = 'B'), SUM(grade = 'C'),"
        " CAST(ROUND(AVG(accurate)) AS INTEGER), CAST(ROUND(AVG(stable)) AS INTEGER)"
        " FROM song_ranks WHERE uid = ?1");
    r.Bind(1, uid);
    // An aggregate without GROUP BY yields one row even when no rank matches, its sums then being
    // NULL and read as 0. No row here thus means an error.
    if (!r.Step()) return std::nullopt;
    a.record = {ClampInt(r.Int(0)), ClampInt(r.Int(1)), ClampInt(r.Int(2)), ClampInt(r.Int(3)),
                ClampInt(r.Int(4)), ClampInt(r.Int(5)), ClampInt(r.Int(6))};
    return a;
}

// Works by column position: title, nickname, uid, dtx_label, score, played. A query passed in must
// select them in that order. An error ends the loop and returns the rows read so far.
std::vector<STScoreRow> ReadScoreRows(Statement& q) {
    std::vector<STScoreRow> rows;
    while (q.Step()) {
        STScoreRow row;
        row.title = q.Text(0);
        row.nickname = DisplayName(q.Text(1), q.Int(2));
        row.dtxLabel = q.Text(3);
        row.score = q.Int(4);
        row.timeStr = q.Text(5);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs a completion of the writer; one that throws must not end the writer.
template <typename F>
void Complete(F&& done, bool ok) {
    try {
        done(ok);
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("server database: a completion failed: ") + e.what());
    } catch (...) {
        engine::Log::Exception("server database: a completion failed");
    }
}

}  // namespace

// Sets up one connection for writing and, once the schema is complete, a second for reading. Until
// the store is constructed each failure path closes what was opened; after that the store owns
// both handles.
std::unique_ptr<ServerStore> ServerStore::Open(const std::filesystem::path& file, std::string& error) {
    // The file exists, owner-only, before SQLite opens it; its -wal and -shm take its mode.
    const auto folder = file.parent_path();
    if (!folder.empty() && !server::CreatePrivateFolder(folder, error)) return nullptr;
    if (!server::CreatePrivateFile(file, error)) return nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    // Foreign keys have to be turned on for each connection, and the ON DELETE CASCADE clauses
    // depend on them. WAL lets the reading connection go on during a write; FULL syncs the log at
    // each commit. The first failure stops the chain.
    bool ok = ExecOn(db, "PRAGMA foreign_keys = ON;") && ExecOn(db, "PRAGMA journal_mode = WAL;") &&
              ExecOn(db, "PRAGMA synchronous = FULL;") && ExecOn(db, kSchema);
    for (const auto& c : kAddedColumns) {
        if (ok && !HasColumn(db, c.table, c.column)) ok = ExecOn(db, c.add);
    }
    ok = ok && ExecOn(db, kLateIndexes);
    if (!ok) {
        error = "cannot set up " + file.string() + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3* readDb = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &readDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK || !ExecOn(readDb, "PRAGMA query_only = ON;")) {
        error = "cannot open " + file.string() +
                " for reading: " + (readDb ? sqlite3_errmsg(readDb) : sqlite3_errstr(rc));
        sqlite3_close(readDb);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(readDb, 5000);
    std::unique_ptr<ServerStore> store(new ServerStore(db, readDb));
    try {
        // Started only after the constructor has finished, so WriterLoop finds the members
        // complete. The try inside is needed because an exception that leaves a thread's function
        // ends the process.
        store->m_Writer = std::thread([s = store.get()] {
            try {
                s->WriterLoop();
            } catch (const std::exception& e) {
                engine::Log::Exception(std::string("server database: the writer stopped: ") + e.what());
            } catch (...) {
                engine::Log::Exception("server database: the writer stopped");
            }
        });
    } catch (const std::exception& e) {
        error = std::string("cannot start the database writer: ") + e.what();
        return nullptr;
    }
    return store;
}

ServerStore::ServerStore(sqlite3* writeDb, sqlite3* readDb)
    : m_Db(writeDb),
      m_ReadDb(readDb),
      m_Write(std::make_unique<Statements>(writeDb)),
      m_Read(std::make_unique<Statements>(readDb)) {}

// WriterLoop returns only once both queues are empty, so what was accepted before m_Stopping is
// still processed before the join ends. Statements are then finalized ahead of closing their
// connections.
ServerStore::~ServerStore() {
    {
        std::lock_guard lock(m_QueueLock);
        m_Stopping = true;
    }
    m_QueueWake.notify_all();
    if (m_Writer.joinable()) m_Writer.join();
    m_Read.reset();
    m_Write.reset();
    sqlite3_close(m_ReadDb);
    sqlite3_close(m_Db);
}

bool ServerStore::Exec(const char* sql) {
    Statement st(*m_Write, sql);
    return st.Run();
}

// --- The writer ---------------------------------------------------------------------------------

void ServerStore::Submit(Job job) {
    // Remembered so that done runs after the lock is released; a completion may then submit again
    // without blocking on m_QueueLock.
    bool queued = false;
    {
        std::lock_guard lock(m_QueueLock);
        if (!m_Stopping) {
            m_Jobs.push_back(std::move(job));
            queued = true;
        }
    }
    if (!queued) {
        Complete(job.done, false);  // the store is closing: nothing more is written
        return;
    }
    m_QueueWake.notify_one();
}

template <typename T>
void ServerStore::SubmitValue(std::function<std::optional<T>()> work, Done<T> done) {
    // work fills this and done empties it; sharing it lets both closures reach one result.
    // has_value tells RunGroup whether to keep the changes, and done gets nullopt when they were
    // undone or the commit failed, even if a value had been produced.
    auto value = std::make_shared<std::optional<T>>();
    Submit({[work = std::move(work), value] {
                *value = work();
                return value->has_value();
            },
            [done = std::move(done), value](bool ok) { done(ok ? std::move(*value) : std::nullopt); }});
}

template <typename T>
std::optional<T> ServerStore::Wait(const std::function<void(Done<T>)>& start) {
    auto promise = std::make_shared<std::promise<std::optional<T>>>();
    auto future = promise->get_future();
    start([promise](std::optional<T> v) { promise->set_value(std::move(v)); });
    // Blocks until the completion has run. Calling it on the writer thread, such as from a
    // completion, would wait for work that this same thread has to do.
    return future.get();
}

void ServerStore::WriterLoop() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        std::vector<Job> jobs;
        std::vector<STFeedback> feedback;
        {
            std::unique_lock lock(m_QueueLock);
            m_WriterBusy = false;
            m_Idle.notify_all();
            for (;;) {
                // Jobs go ahead of feedback, which is written only when no job waits.
                if (!m_Jobs.empty()) break;
                if (!m_Feedback.empty()) {
                    // A batch gathers for a while after its first report, so a burst is one write.
                    const auto due = m_FeedbackSince + std::chrono::milliseconds(feedbackBatchMs);
                    if (m_Stopping || m_FlushWanted || Clock::now() >= due) break;
                    // May wake early for a new job or report; the loop then looks at the queues
                    // again, and the due time stays that of the first report.
                    m_QueueWake.wait_until(lock, due);
                    continue;
                }
                // Both queues are empty here, so a flush request is fulfilled, and stopping leaves
                // nothing waiting.
                m_FlushWanted = false;
                if (m_Stopping) return;
                m_QueueWake.wait(lock);
            }
            // Set under the same lock that empties the queues, so Flush cannot see them empty and
            // take work still in hand for finished.
            m_WriterBusy = true;
            if (!m_Jobs.empty()) {
                const size_t n = std::min(m_Jobs.size(), maxGroup);
                jobs.reserve(n);
                for (size_t i = 0; i < n; ++i) {
                    jobs.push_back(std::move(m_Jobs.front()));
                    m_Jobs.pop_front();
                }
            } else {
                feedback.swap(m_Feedback);
            }
        }
        try {
            if (!jobs.empty()) {
                RunGroup(jobs);
            } else {
                WriteFeedback(feedback);
            }
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("server database: the writer failed: ") + e.what());
        } catch (...) {
            engine::Log::Exception("server database: the writer failed");
        }
    }
}

// Puts the group in one transaction, so many requests share one disk sync. A savepoint per job
// lets one fail without undoing the others.
void ServerStore::RunGroup(std::vector<Job>& jobs) {
    std::vector<bool> stands(jobs.size(), false);
    // IMMEDIATE takes the write lock at once, so a busy database shows here rather than in the
    // middle of a job.
    bool committed = Exec("BEGIN IMMEDIATE;");
    if (committed) {
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (!Exec("SAVEPOINT request;")) continue;
            try {
                stands[i] = jobs[i].work();
            } catch (const std::exception& e) {
                engine::Log::Exception(std::string("server database: a write failed: ") + e.what());
            } catch (...) {
                engine::Log::Exception("server database: a write failed");
            }
            // ROLLBACK TO undoes the job's changes but keeps the savepoint open, so RELEASE
            // follows in both cases; otherwise they would nest.
            if (!stands[i]) Exec("ROLLBACK TO request;");
            Exec("RELEASE request;");
        }
        committed = Exec("COMMIT;");
        if (!committed) Exec("ROLLBACK;");
        ++m_Commits;
    }
    // Completions wait for the commit, so a success is reported only for data that is stored. If
    // the second of three jobs fails, they get true, false, true; if BEGIN or COMMIT fails, each
    // gets false.
    for (size_t i = 0; i < jobs.size(); ++i) Complete(jobs[i].done, committed && stands[i]);
}

void ServerStore::WriteFeedback(const std::vector<STFeedback>& batch) {
    // Reports need not survive a power loss: the next request's commit syncs them with it.
    Exec("PRAGMA synchronous = NORMAL;");
    if (Exec("BEGIN IMMEDIATE;")) {
        bool ok = true;
        for (const auto& f : batch) {
            Statement ins(
                *m_Write,
                "INSERT INTO feedback(err, trace, platform, ver, received) VALUES(?1, ?2, ?3, ?4, ?5)");
            ins.Bind(1, f.err).Bind(2, f.trace).Bind(3, f.platform).Bind(4, f.ver).Bind(5, f.received);
            // Run comes first in the expression, so each report is tried; one failure still makes
            // the batch roll back as a whole.
            ok = ins.Run() && ok;
        }
        Statement trim(
            *m_Write,
            "DELETE FROM feedback WHERE id NOT IN (SELECT id FROM feedback ORDER BY id DESC LIMIT ?1)");
        trim.Bind(1, int64_t{feedbackKept});
        ok = trim.Run() && ok;
        if (!ok || !Exec("COMMIT;")) {
            Exec("ROLLBACK;");
            engine::Log::Error("server database: " + std::to_string(batch.size()) +
                               " error reports could not be stored");
        } else {
            ++m_Commits;
        }
    }
    // Outside the if, so that it also runs when BEGIN failed; the job commits that follow depend
    // on FULL.
    Exec("PRAGMA synchronous = FULL;");
}

// The flag makes the writer skip the gathering delay, and WriterLoop clears it once both queues
// are empty. m_WriterBusy is part of the condition because a batch already taken from the queue
// may still be unwritten.
void ServerStore::Flush() {
    std::unique_lock lock(m_QueueLock);
    m_FlushWanted = true;
    m_QueueWake.notify_one();
    m_Idle.wait(lock,
                [this] { return (m_Jobs.empty() && m_Feedback.empty() && !m_WriterBusy) || m_Stopping; });
}

bool ServerStore::AddFeedback(STFeedback report) {
    {
        std::lock_guard lock(m_QueueLock);
        if (m_Stopping || m_Feedback.size() >= maxFeedbackWaiting) return false;
        // Only the first report of a batch sets the time, so a steady stream cannot push the write
        // back again and again.
        if (m_Feedback.empty()) m_FeedbackSince = std::chrono::steady_clock::now();
        m_Feedback.push_back(std::move(report));
    }
    m_QueueWake.notify_one();
    return true;
}

// --- Writes -------------------------------------------------------------------------------------

std::optional<STLogin> ServerStore::LoginNow(const std::string& uuid, const std::string& mobile,
                                             const std::string& tokenHash) {
    // Runs inside RunGroup's savepoint, so nullopt from a later point also undoes a new account or
    // token. An account is looked for by mobile, then by uuid, and created when neither finds one.
    if (tokenHash.empty()) return std::nullopt;
    std::optional<int64_t> uid;
    bool pending = false;
    if (!mobile.empty()) {
        Statement q(*m_Write, "SELECT uid, uuid FROM accounts WHERE mobile = ?1 ORDER BY uid LIMIT 1");
        q.Bind(1, mobile);
        if (q.Step()) {
            uid = q.Int(0);
            if (q.Text(1) != uuid) {
                Statement known(*m_Write, "SELECT 1 FROM account_devices WHERE uid = ?1 AND uuid = ?2");
                known.Bind(1, *uid).Bind(2, uuid);
                // pending marks a login by mobile from a device that is neither the account's own
                // nor in account_devices; VerifyTokenNow adds it there.
                pending = !known.Step();
                // Step is false for an error too; without this test a failed query would pass for
                // an unknown device.
                if (known.Failed()) return std::nullopt;
            }
        }
        if (q.Failed()) return std::nullopt;
    }
    if (!uid) {
        Statement q(*m_Write, "SELECT uid FROM accounts WHERE uuid = ?1 ORDER BY uid LIMIT 1");
        q.Bind(1, uuid);
        if (q.Step()) uid = q.Int(0);
        if (q.Failed()) return std::nullopt;
    }
    if (!uid) {
        Statement ins(*m_Write, "INSERT INTO accounts(uuid, mobile, upgrad_exp) VALUES(?1, ?2, ?3)");
        // exp and level come from the schema's defaults, 0 and 1, so the threshold must be the one
        // of level 1.
        ins.Bind(1, uuid).Bind(2, mobile).Bind(3, int64_t{server::ExpForLevel(1)});
        if (!ins.Run()) return std::nullopt;
        // Holds the newest rowid of this connection, so it has to be read before the token insert
        // below changes it.
        uid = sqlite3_last_insert_rowid(m_Db);
    }
    Statement ins(*m_Write, "INSERT INTO tokens(token_hash, uid, device, verified) VALUES(?1, ?2, ?3, ?4)");
    ins.Bind(1, tokenHash).Bind(2, *uid).Bind(3, uuid).Bind(4, int64_t{pending ? 0 : 1});
    if (!ins.Run()) return std::nullopt;
    // Only this device's older tokens go: logins elsewhere never end another device's session.
    Statement trim(*m_Write,
                   "DELETE FROM tokens WHERE uid = ?1 AND device = ?2 AND rowid NOT IN"
                   " (SELECT rowid FROM tokens WHERE uid = ?1 AND device = ?2 ORDER BY rowid DESC LIMIT ?3)");
    trim.Bind(1, *uid).Bind(2, uuid).Bind(3, int64_t{tokensPerDevice});
    if (!trim.Run()) return std::nullopt;
    auto account = LoadAccount(*m_Write, *uid);
    if (!account) return std::nullopt;
    return STLogin{std::move(*account), pending};
}

// Makes the device known to the account, so the next LoginNow with the same mobile and uuid is not
// pending.
std::optional<STAccount> ServerStore::VerifyTokenNow(const std::string& tokenHash) {
    Statement q(*m_Write, "SELECT uid, device FROM tokens WHERE token_hash = ?1");
    q.Bind(1, tokenHash);
    if (!q.Step()) return std::nullopt;
    const int64_t uid = q.Int(0);
    const std::string device = q.Text(1);
    Statement upd(*m_Write, "UPDATE tokens SET verified = 1 WHERE token_hash = ?1");
    upd.Bind(1, tokenHash);
    if (!upd.Run()) return std::nullopt;
    if (!device.empty()) {
        Statement trust(*m_Write, "INSERT OR IGNORE INTO account_devices(uid, uuid) VALUES(?1, ?2)");
        trust.Bind(1, uid).Bind(2, device);
        if (!trust.Run()) return std::nullopt;
    }
    return LoadAccount(*m_Write, uid);
}

std::optional<STAccount> ServerStore::RecordResultNow(int64_t uid, const STResult& r) {
    auto account = LoadAccount(*m_Write, uid);
    if (!account) return std::nullopt;
    Statement ins(
        *m_Write,
        "INSERT INTO results(uid, song_id, md5, title, dtx_label, dlevel, full_credit, score, fever_score,"
        " max_combo, perfect, good, miss, accurate, stable, game_time, touch_mode, is_cheat, device_name,"
        " grade, played) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
        " ?17, ?18, ?19, ?20, ?21)");
    ins.Bind(1, uid)
        .Bind(2, int64_t{r.songId})
        .Bind(3, r.md5)
        .Bind(4, r.title)
        .Bind(5, r.dtxLabel)
        .Bind(6, r.dlevel)
        .Bind(7, r.fullCredit)
        .Bind(8, r.score)
        .Bind(9, r.feverScore)
        .Bind(10, r.maxComboNum)
        .Bind(11, r.perfectNum)
        .Bind(12, r.goodNum)
        .Bind(13, r.missNum)
        .Bind(14, int64_t{r.accurate})
        .Bind(15, int64_t{r.stable})
        .Bind(16, r.gameTime)
        .Bind(17, int64_t{r.touchMode})
        .Bind(18, int64_t{r.isCheat})
        .Bind(19, r.deviceName)
        .Bind(20, r.grade)
        .Bind(21, r.timeStr);
    if (!ins.Run()) return std::nullopt;
    // Keeps the newest resultsPerAccount rows of this account. Best scores are in song_ranks and
    // are not touched by the trim.
    Statement trim(*m_Write,
                   "DELETE FROM results WHERE uid = ?1 AND id NOT IN"
                   " (SELECT id FROM results WHERE uid = ?1 ORDER BY id DESC LIMIT ?2)");
    trim.Bind(1, uid).Bind(2, int64_t{resultsPerAccount});
    if (!trim.Run()) return std::nullopt;

    // A result marked as cheat stays in results but earns neither a rank nor experience.
    if (!r.isCheat) {
        // The WHERE makes this a best-score row: with 900 stored, 850 and 900 change nothing, so a
        // tie keeps the earlier play, and 950 replaces the columns together. Run succeeds in
        // either case.
        Statement rank(
            *m_Write,
            "INSERT INTO song_ranks(uid, md5, song_id, title, dtx_label, score, grade, accurate, stable,"
            " played) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
            " ON CONFLICT(uid, md5) DO UPDATE SET song_id = excluded.song_id, title = excluded.title,"
            " dtx_label = excluded.dtx_label, score = excluded.score, grade = excluded.grade,"
            " accurate = excluded.accurate, stable = excluded.stable, played = excluded.played"
            " WHERE excluded.score > song_ranks.score");
        rank.Bind(1, uid)
            .Bind(2, r.md5)
            .Bind(3, int64_t{r.songId})
            .Bind(4, r.title)
            .Bind(5, r.dtxLabel)
            .Bind(6, r.score)
            .Bind(7, r.grade)
            .Bind(8, int64_t{r.accurate})
            .Bind(9, int64_t{r.stable})
            .Bind(10, r.timeStr);
        if (!rank.Run()) return std::nullopt;
        // Granted for each result not marked as cheat, whether or not it beats the stored score.
        server::AddExperience(*account, r.expGain);
        Statement upd(*m_Write, "UPDATE accounts SET exp = ?2, level = ?3, upgrad_exp = ?4 WHERE uid = ?1");
        upd.Bind(1, uid)
            .Bind(2, int64_t{account->exp})
            .Bind(3, int64_t{account->level})
            .Bind(4, int64_t{account->upgradExp});
        if (!upd.Run()) return std::nullopt;
    }
    return LoadAccount(*m_Write, uid);
}

void ServerStore::LoginAsync(std::string uuid, std::string mobile, std::string tokenHash,
                             Done<STLogin> done) {
    SubmitValue<STLogin>([this, uuid = std::move(uuid), mobile = std::move(mobile),
                          tokenHash = std::move(tokenHash)] { return LoginNow(uuid, mobile, tokenHash); },
                         std::move(done));
}

void ServerStore::VerifyTokenAsync(std::string tokenHash, Done<STAccount> done) {
    SubmitValue<STAccount>([this, tokenHash = std::move(tokenHash)] { return VerifyTokenNow(tokenHash); },
                           std::move(done));
}

void ServerStore::RevokeTokenAsync(std::string tokenHash, Done<bool> done) {
    SubmitValue<bool>(
        [this, tokenHash = std::move(tokenHash)]() -> std::optional<bool> {
            Statement del(*m_Write, "DELETE FROM tokens WHERE token_hash = ?1");
            del.Bind(1, tokenHash);
            // Deleting a hash that is not stored is a success too: no row goes, and only a
            // database error gives nullopt.
            if (!del.Run()) return std::nullopt;
            return true;
        },
        std::move(done));
}

void ServerStore::RecordResultAsync(int64_t uid, STResult result, Done<STAccount> done) {
    SubmitValue<STAccount>([this, uid, r = std::move(result)] { return RecordResultNow(uid, r); },
                           std::move(done));
}

std::optional<STLogin> ServerStore::Login(std::string uuid, std::string mobile, std::string tokenHash) {
    return Wait<STLogin>([&](Done<STLogin> done) {
        LoginAsync(std::move(uuid), std::move(mobile), std::move(tokenHash), std::move(done));
    });
}

std::optional<STAccount> ServerStore::VerifyToken(std::string tokenHash) {
    return Wait<STAccount>(
        [&](Done<STAccount> done) { VerifyTokenAsync(std::move(tokenHash), std::move(done)); });
}

bool ServerStore::RevokeToken(std::string tokenHash) {
    // The value is true whenever there is one, so its presence is the whole answer.
    return Wait<bool>([&](Done<bool> done) { RevokeTokenAsync(std::move(tokenHash), std::move(done)); })
        .has_value();
}

std::optional<STAccount> ServerStore::RecordResult(int64_t uid, STResult result) {
    return Wait<STAccount>(
        [&](Done<STAccount> done) { RecordResultAsync(uid, std::move(result), std::move(done)); });
}

// --- Reads --------------------------------------------------------------------------------------

std::optional<STAccount> ServerStore::Account(int64_t uid) {
    // The lock guards the one reading connection and its cache, which has no lock of its own.
    // Reads see committed data, so a job still in the queue is not visible.
    std::lock_guard lock(m_ReadLock);
    return LoadAccount(*m_Read, uid);
}

std::optional<STToken> ServerStore::Token(std::string_view tokenHash) {
    if (tokenHash.empty()) return std::nullopt;
    std::lock_guard lock(m_ReadLock);
    Statement q(*m_Read, "SELECT uid, verified, device FROM tokens WHERE token_hash = ?1");
    q.Bind(1, tokenHash);
    if (!q.Step()) return std::nullopt;
    // An unverified token is returned as well; the second member tells it apart.
    return STToken{q.Int(0), q.Int(1) != 0, q.Text(2)};
}

std::vector<STSkillRow> ServerStore::SkillRows(int limit) {
    std::lock_guard lock(m_ReadLock);
    // The inner join leaves out accounts without ranks. Rows compare by ss first, then s, ga and
    // acc, so 3 SS and 0 S comes before 2 SS and 10 S; the uid settles ties. B and C counts do not
    // affect the order.
    Statement q(*m_Read,
                "SELECT a.uid, a.nickname, SUM(r.grade = 'SS') AS ss, SUM(r.grade = 'S') AS s, SUM(r.grade = "
                "'A') AS ga,"
                " SUM(r.grade = 'B'), SUM(r.grade = 'C'), CAST(ROUND(AVG(r.accurate)) AS INTEGER) AS acc,"
                " CAST(ROUND(AVG(r.stable)) AS INTEGER)"
                " FROM accounts a JOIN song_ranks r ON r.uid = a.uid GROUP BY a.uid"
                " ORDER BY ss DESC, s DESC, ga DESC, acc DESC, a.uid LIMIT ?1");
    q.Bind(1, int64_t{limit});
    std::vector<STSkillRow> rows;
    while (q.Step()) {
        STSkillRow row;
        row.nickname = DisplayName(q.Text(1), q.Int(0));
        row.record = {ClampInt(q.Int(2)), ClampInt(q.Int(3)), ClampInt(q.Int(4)), ClampInt(q.Int(5)),
                      ClampInt(q.Int(6)), ClampInt(q.Int(7)), ClampInt(q.Int(8))};
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<STScoreRow> ServerStore::ScoreRows(int limit) {
    std::lock_guard lock(m_ReadLock);
    // song_ranks has a row per md5, so an account can appear several times. Equal scores are
    // ordered by the text of played, then by uid.
    Statement q(*m_Read,
                "SELECT r.title, a.nickname, a.uid, r.dtx_label, r.score, r.played FROM song_ranks r"
                " JOIN accounts a ON a.uid = r.uid ORDER BY r.score DESC, r.played, a.uid LIMIT ?1");
    q.Bind(1, int64_t{limit});
    return ReadScoreRows(q);
}

std::vector<STScoreRow> ServerStore::SongScoreRows(int songId, int limit) {
    std::lock_guard lock(m_ReadLock);
    // Selects the same columns in the same order as ScoreRows, because ReadScoreRows reads by
    // position. Ranks with different md5 but one song_id are listed together, also when they
    // belong to one account.
    Statement q(*m_Read,
                "SELECT r.title, a.nickname, a.uid, r.dtx_label, r.score, r.played FROM song_ranks r"
                " JOIN accounts a ON a.uid = r.uid WHERE r.song_id = ?1"
                " ORDER BY r.score DESC, r.played, a.uid LIMIT ?2");
    q.Bind(1, int64_t{songId}).Bind(2, int64_t{limit});
    return ReadScoreRows(q);
}
