// The local game server's database (SQLite): accounts, login tokens (as digests), results, the best
// run of each account per chart (the rank rows) and error reports. Every statement is prepared
// with bound values; one connection, one lock, so any client thread may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ServerRecords.h"

struct sqlite3;

class ServerStore {
public:
    // Tokens kept per account; older ones stop working.
    static constexpr int tokensPerAccount = 8;
    // Results kept per account and error reports kept in all.
    static constexpr int resultsPerAccount = 1000;
    static constexpr int feedbackKept = 1000;

    // Opens or creates the database (owner-only) and its tables; nullptr with the reason in `error`.
    static std::unique_ptr<ServerStore> Open(const std::filesystem::path& file, std::string& error);
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    // The account with that mobile number (when one is given), else the one of that device,
    // else a new one for both.
    std::optional<server::STAccount> FindOrCreateAccount(std::string_view uuid, std::string_view mobile);
    std::optional<server::STAccount> Account(int64_t uid);

    bool IssueToken(int64_t uid, std::string_view tokenHash);
    std::optional<int64_t> TokenOwner(std::string_view tokenHash);
    void RevokeToken(std::string_view tokenHash);

    // Stores the run; unless it was assisted, adds its experience and keeps it as the account's
    // rank row for the chart when it beats the stored one. All or nothing. The updated account.
    std::optional<server::STAccount> RecordResult(int64_t uid, const server::STResult& result);

    std::vector<server::STSkillRow> SkillRows(int limit);
    std::vector<server::STScoreRow> ScoreRows(int limit);
    std::vector<server::STScoreRow> SongScoreRows(int songId, int limit);

    bool AddFeedback(std::string_view err, std::string_view trace, std::string_view platform,
                     std::string_view ver, std::string_view received);

private:
    explicit ServerStore(sqlite3* db) : m_Db(db) {}
    std::optional<server::STAccount> LoadAccount(int64_t uid);
    bool Exec(const char* sql);

    std::mutex m_Lock;
    sqlite3* m_Db = nullptr;
};
