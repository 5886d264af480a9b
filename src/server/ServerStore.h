// The local game server's database (SQLite): accounts, login tokens (as digests), the devices
// verified for an account, results, the best run of each account per chart (the rank rows) and
// error reports. Every statement is prepared with bound values.
//
// Writes go to one writer thread, which commits all the requests waiting for it in one transaction
// (group commit, WAL, synchronous FULL): a write's completion runs only once it is durable. Error
// reports wait in memory and are stored in batches, behind the requests. Reads use a connection of
// their own, which the writer never blocks. Any thread may call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/ServerRecords.h"

struct sqlite3;

class ServerStore {
public:
    // Tokens kept per account and device; older ones of that device stop working.
    static constexpr int tokensPerDevice = 8;
    // Results kept per account and error reports kept in all.
    static constexpr int resultsPerAccount = 1000;
    static constexpr int feedbackKept = 1000;
    // At most this many requests share one commit.
    static constexpr size_t maxGroup = 256;
    // Error reports held for their batch; more are refused until it is written.
    static constexpr size_t maxFeedbackWaiting = 1000;
    // A batch of error reports is written this long after its first report (at once when flushed),
    // when no request waits; so at most about once in this time.
    static constexpr int feedbackBatchMs = 1000;

    template <typename T>
    using Done = std::function<void(std::optional<T>)>;

    // Opens or creates the database (its folder 0700, the files 0600 from the start) and its
    // tables, and starts the writer; nullptr with the reason in `error`.
    static std::unique_ptr<ServerStore> Open(const std::filesystem::path& file, std::string& error);
    // Commits what waits, error reports included, then stops the writer.
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    // --- Writes. `done` runs on the writer thread once the write is committed, with nullopt when
    // it failed; it must not call the blocking forms below.

    // Logs a device in with a new token (its digest): the account of the mobile number when one
    // is given and an account has it, else the device's account, else a new one for both. The
    // token of a mobile number's account is pending unless the account was made on this device
    // or this device was verified for it. Each device keeps its own last tokensPerDevice tokens.
    void LoginAsync(std::string uuid, std::string mobile, std::string tokenHash, Done<server::STLogin> done);
    // Marks the token verified and the device it was issued to as verified for its account.
    void VerifyTokenAsync(std::string tokenHash, Done<server::STAccount> done);
    void RevokeTokenAsync(std::string tokenHash, Done<bool> done);
    // Stores the run; unless it was assisted, adds its experience and keeps it as the account's
    // rank row for the chart when it beats the stored one. All or nothing. The updated account.
    void RecordResultAsync(int64_t uid, server::STResult result, Done<server::STAccount> done);

    // Queues an error report for the next batch; false when too many are waiting.
    bool AddFeedback(server::STFeedback report);

    // The same writes, waiting for their commit. Never from the writer thread.
    std::optional<server::STLogin> Login(std::string uuid, std::string mobile, std::string tokenHash);
    std::optional<server::STAccount> VerifyToken(std::string tokenHash);
    bool RevokeToken(std::string tokenHash);
    std::optional<server::STAccount> RecordResult(int64_t uid, server::STResult result);
    // Waits until every write and error report queued before the call is committed.
    void Flush();

    // Transactions the writer has committed so far.
    uint64_t CommitCount() const { return m_Commits.load(); }

    // --- Reads.
    std::optional<server::STAccount> Account(int64_t uid);
    std::optional<server::STToken> Token(std::string_view tokenHash);
    std::vector<server::STSkillRow> SkillRows(int limit);
    std::vector<server::STScoreRow> ScoreRows(int limit);
    std::vector<server::STScoreRow> SongScoreRows(int songId, int limit);

    // The prepared statements of one connection (the implementation's).
    class Statements;

private:
    struct Job {
        // Runs inside the group transaction under a savepoint of its own; false undoes it alone.
        std::function<bool()> work;
        // After the commit: whether the work stands.
        std::function<void(bool)> done;
    };

    ServerStore(sqlite3* writeDb, sqlite3* readDb);
    void Submit(Job job);
    // Queues `work` and hands its value to `done` once committed.
    template <typename T>
    void SubmitValue(std::function<std::optional<T>()> work, Done<T> done);
    template <typename T>
    static std::optional<T> Wait(const std::function<void(Done<T>)>& start);
    void WriterLoop();
    void RunGroup(std::vector<Job>& jobs);
    void WriteFeedback(const std::vector<server::STFeedback>& batch);

    bool Exec(const char* sql);
    std::optional<server::STLogin> LoginNow(const std::string& uuid, const std::string& mobile,
                                            const std::string& tokenHash);
    std::optional<server::STAccount> VerifyTokenNow(const std::string& tokenHash);
    std::optional<server::STAccount> RecordResultNow(int64_t uid, const server::STResult& r);

    sqlite3* m_Db = nullptr;      // the writer's (and Open's) connection
    sqlite3* m_ReadDb = nullptr;  // reads, under m_ReadLock
    std::unique_ptr<Statements> m_Write;
    std::unique_ptr<Statements> m_Read;
    std::mutex m_ReadLock;

    std::mutex m_QueueLock;
    std::condition_variable m_QueueWake;
    std::condition_variable m_Idle;
    std::deque<Job> m_Jobs;
    std::vector<server::STFeedback> m_Feedback;
    std::chrono::steady_clock::time_point m_FeedbackSince;  // when the waiting batch began
    bool m_WriterBusy = false;
    bool m_FlushWanted = false;
    bool m_Stopping = false;
    std::atomic<uint64_t> m_Commits{0};
    std::thread m_Writer;
};
