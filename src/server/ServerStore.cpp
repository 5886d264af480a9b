// SQLite storage of the local game server. Statements are fixed texts with bound parameters only.
#include "server/ServerStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "engine/Log.h"

using server::STAccount;
using server::STGradeRecord;
using server::STResult;
using server::STScoreRow;
using server::STSkillRow;

namespace {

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
    uid INTEGER NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE);
CREATE INDEX IF NOT EXISTS tokens_uid ON tokens(uid);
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

// One prepared statement; values are bound by position (1-based).
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_Db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_Stmt, nullptr) != SQLITE_OK) {
            engine::Log::Error(std::string("server database: cannot prepare a statement: ") +
                               sqlite3_errmsg(db));
            m_Stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_Stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_Stmt != nullptr; }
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
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_Stmt, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_Stmt, col))) : std::string();
    }

private:
    sqlite3* m_Db;
    sqlite3_stmt* m_Stmt = nullptr;
    bool m_BindFailed = false;
    bool m_Failed = false;
};

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

std::string DisplayName(const std::string& nickname, int64_t uid) {
    return nickname.empty() ? "Player " + std::to_string(uid) : nickname;
}

}  // namespace

std::unique_ptr<ServerStore> ServerStore::Open(const std::filesystem::path& file, std::string& error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    ::chmod(file.c_str(), 0600);  // tokens digests and phone numbers
    sqlite3_busy_timeout(db, 5000);
    std::unique_ptr<ServerStore> store(new ServerStore(db));
    if (!store->Exec("PRAGMA foreign_keys = ON;") || !store->Exec("PRAGMA journal_mode = WAL;") ||
        !store->Exec(kSchema)) {
        error = "cannot set up " + file.string() + ": " + sqlite3_errmsg(db);
        return nullptr;
    }
    return store;
}

ServerStore::~ServerStore() { sqlite3_close(m_Db); }

bool ServerStore::Exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_Db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        engine::Log::Error(std::string("server database: ") + (message ? message : sqlite3_errstr(rc)));
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

std::optional<STAccount> ServerStore::LoadAccount(int64_t uid) {
    Statement q(m_Db, "SELECT uid, mobile, nickname, exp, level, upgrad_exp FROM accounts WHERE uid = ?1");
    q.Bind(1, uid);
    if (!q.Step()) return std::nullopt;
    STAccount a;
    a.uid = q.Int(0);
    a.mobile = q.Text(1);
    a.nickname = q.Text(2);
    a.exp = ClampInt(q.Int(3));
    a.level = ClampInt(q.Int(4));
    a.upgradExp = ClampInt(q.Int(5));
    Statement r(
        m_Db,
        "SELECT SUM(grade = 'SS'), SUM(grade = 'S'), SUM(grade = 'A'), SUM(grade = 'B'), SUM(grade = 'C'),"
        " CAST(ROUND(AVG(accurate)) AS INTEGER), CAST(ROUND(AVG(stable)) AS INTEGER)"
        " FROM song_ranks WHERE uid = ?1");
    r.Bind(1, uid);
    if (!r.Step()) return std::nullopt;
    a.record = {ClampInt(r.Int(0)), ClampInt(r.Int(1)), ClampInt(r.Int(2)), ClampInt(r.Int(3)),
                ClampInt(r.Int(4)), ClampInt(r.Int(5)), ClampInt(r.Int(6))};
    return a;
}

std::optional<STAccount> ServerStore::FindOrCreateAccount(std::string_view uuid, std::string_view mobile) {
    std::lock_guard lock(m_Lock);
    std::optional<int64_t> uid;
    if (!mobile.empty()) {
        Statement q(m_Db, "SELECT uid FROM accounts WHERE mobile = ?1 ORDER BY uid LIMIT 1");
        q.Bind(1, mobile);
        if (q.Step()) uid = q.Int(0);
        if (q.Failed()) return std::nullopt;
    }
    if (!uid) {
        Statement q(m_Db, "SELECT uid FROM accounts WHERE uuid = ?1 ORDER BY uid LIMIT 1");
        q.Bind(1, uuid);
        if (q.Step()) uid = q.Int(0);
        if (q.Failed()) return std::nullopt;
    }
    if (!uid) {
        Statement ins(m_Db, "INSERT INTO accounts(uuid, mobile, upgrad_exp) VALUES(?1, ?2, ?3)");
        ins.Bind(1, uuid).Bind(2, mobile).Bind(3, int64_t{server::ExpForLevel(1)});
        if (!ins.Run()) return std::nullopt;
        uid = sqlite3_last_insert_rowid(m_Db);
    }
    return LoadAccount(*uid);
}

std::optional<STAccount> ServerStore::Account(int64_t uid) {
    std::lock_guard lock(m_Lock);
    return LoadAccount(uid);
}

bool ServerStore::IssueToken(int64_t uid, std::string_view tokenHash) {
    if (tokenHash.empty()) return false;
    std::lock_guard lock(m_Lock);
    Statement ins(m_Db, "INSERT INTO tokens(token_hash, uid) VALUES(?1, ?2)");
    ins.Bind(1, tokenHash).Bind(2, uid);
    if (!ins.Run()) return false;
    Statement trim(m_Db,
                   "DELETE FROM tokens WHERE uid = ?1 AND rowid NOT IN"
                   " (SELECT rowid FROM tokens WHERE uid = ?1 ORDER BY rowid DESC LIMIT ?2)");
    trim.Bind(1, uid).Bind(2, int64_t{tokensPerAccount});
    return trim.Run();
}

std::optional<int64_t> ServerStore::TokenOwner(std::string_view tokenHash) {
    if (tokenHash.empty()) return std::nullopt;
    std::lock_guard lock(m_Lock);
    Statement q(m_Db, "SELECT uid FROM tokens WHERE token_hash = ?1");
    q.Bind(1, tokenHash);
    if (!q.Step()) return std::nullopt;
    return q.Int(0);
}

void ServerStore::RevokeToken(std::string_view tokenHash) {
    std::lock_guard lock(m_Lock);
    Statement del(m_Db, "DELETE FROM tokens WHERE token_hash = ?1");
    del.Bind(1, tokenHash);
    del.Run();
}

std::optional<STAccount> ServerStore::RecordResult(int64_t uid, const STResult& r) {
    std::lock_guard lock(m_Lock);
    if (!Exec("BEGIN IMMEDIATE;")) return std::nullopt;
    auto fail = [this]() -> std::optional<STAccount> {
        Exec("ROLLBACK;");
        return std::nullopt;
    };
    auto account = LoadAccount(uid);
    if (!account) return fail();

    Statement ins(
        m_Db,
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
    if (!ins.Run()) return fail();
    Statement trim(m_Db,
                   "DELETE FROM results WHERE uid = ?1 AND id NOT IN"
                   " (SELECT id FROM results WHERE uid = ?1 ORDER BY id DESC LIMIT ?2)");
    trim.Bind(1, uid).Bind(2, int64_t{resultsPerAccount});
    if (!trim.Run()) return fail();

    if (!r.isCheat) {
        Statement rank(
            m_Db,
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
        if (!rank.Run()) return fail();
        server::AddExperience(*account, r.expGain);
        Statement upd(m_Db, "UPDATE accounts SET exp = ?2, level = ?3, upgrad_exp = ?4 WHERE uid = ?1");
        upd.Bind(1, uid)
            .Bind(2, int64_t{account->exp})
            .Bind(3, int64_t{account->level})
            .Bind(4, int64_t{account->upgradExp});
        if (!upd.Run()) return fail();
    }
    auto updated = LoadAccount(uid);
    if (!updated || !Exec("COMMIT;")) return fail();
    return updated;
}

std::vector<STSkillRow> ServerStore::SkillRows(int limit) {
    std::lock_guard lock(m_Lock);
    Statement q(m_Db,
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

namespace {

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

}  // namespace

std::vector<STScoreRow> ServerStore::ScoreRows(int limit) {
    std::lock_guard lock(m_Lock);
    Statement q(m_Db,
                "SELECT r.title, a.nickname, a.uid, r.dtx_label, r.score, r.played FROM song_ranks r"
                " JOIN accounts a ON a.uid = r.uid ORDER BY r.score DESC, r.played, a.uid LIMIT ?1");
    q.Bind(1, int64_t{limit});
    return ReadScoreRows(q);
}

std::vector<STScoreRow> ServerStore::SongScoreRows(int songId, int limit) {
    std::lock_guard lock(m_Lock);
    Statement q(m_Db,
                "SELECT r.title, a.nickname, a.uid, r.dtx_label, r.score, r.played FROM song_ranks r"
                " JOIN accounts a ON a.uid = r.uid WHERE r.song_id = ?1"
                " ORDER BY r.score DESC, r.played, a.uid LIMIT ?2");
    q.Bind(1, int64_t{songId}).Bind(2, int64_t{limit});
    return ReadScoreRows(q);
}

bool ServerStore::AddFeedback(std::string_view err, std::string_view trace, std::string_view platform,
                              std::string_view ver, std::string_view received) {
    std::lock_guard lock(m_Lock);
    Statement ins(m_Db,
                  "INSERT INTO feedback(err, trace, platform, ver, received) VALUES(?1, ?2, ?3, ?4, ?5)");
    ins.Bind(1, err).Bind(2, trace).Bind(3, platform).Bind(4, ver).Bind(5, received);
    if (!ins.Run()) return false;
    Statement trim(
        m_Db, "DELETE FROM feedback WHERE id NOT IN (SELECT id FROM feedback ORDER BY id DESC LIMIT ?1)");
    trim.Bind(1, int64_t{feedbackKept});
    return trim.Run();
}
