// The message handlers of the local game server: one request in, the replies and pushes out, with
// the token checked on every message that carries one. No sockets here, so any test can drive it.
// A request that writes is answered once its write is committed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/GameSession.h"
#include "server/RateLimiter.h"
#include "server/ServerRecords.h"
#include "server/VerifyCodeBook.h"

class ServerSettings;
class ServerStore;

class GameService {
public:
    using Clock = std::chrono::steady_clock;
    using Reply = nlohmann::ordered_json;
    using Replies = std::vector<Reply>;
    using Done = std::function<void(Replies)>;

    static constexpr int rankRows = 50;
    // Error reports: per connection and per address, a burst and then one every few seconds.
    static constexpr double feedbackBurstPerConnection = 10;
    static constexpr double feedbackPerSecondPerConnection = 1.0 / 6;
    static constexpr double feedbackBurstPerAddress = 30;
    static constexpr double feedbackPerSecondPerAddress = 0.5;

    // Both must outlive the service and every request handed to it. `now` is the clock of the
    // verification codes and the limits (steady time unless a test gives its own).
    GameService(const ServerSettings& settings, ServerStore& store,
                std::function<Clock::time_point()> now = {});

    // Hands the messages to send back for one request, in order, to `done`, exactly once: at once
    // on this thread, or on the store's writer thread after the request's write is committed. An
    // empty list when it takes no answer. The session must stay untouched until `done` runs.
    // Never throws.
    void HandleAsync(GameSession& session, const nlohmann::json& request, Done done);
    // The same, waiting for the answer (tests and tools; never on the store's writer thread).
    Replies Handle(GameSession& session, const nlohmann::json& request);

    // The grade of a run, by the results screen's own rule: score x 100 against threshold x full
    // credit, thresholds in the order SS, S, A, B, C; "C" when none is reached.
    static std::string Grade(int64_t score, int64_t fullCredit,
                             const std::vector<std::pair<std::string, int>>& thresholds);
    // Experience a grade earns; assisted runs earn none.
    static int ExpGain(const std::string& grade, bool isCheat);
    // The log line of an accepted results report; the title is escaped so that it stays one line.
    static std::string SettlementLine(const server::STResult& result);

private:
    struct Checked {
        int64_t uid = 0;
        std::string tokenHash;
    };

    // Handlers that answer at once return their replies; those that write hand `done` on and
    // return nullopt.
    std::optional<Replies> Dispatch(GameSession& session, const std::string& func, const nlohmann::json& req,
                                    Done& done);
    std::optional<Replies> Login(GameSession& session, const nlohmann::json& req, Done& done);
    // The session takes the login; its reply and the package push.
    Replies LoggedIn(GameSession& session, const server::STLogin& login, const std::string& token,
                     const std::string& tokenHash, const std::string& version);
    std::optional<Replies> Logout(GameSession& session, const nlohmann::json& req, Done& done);
    std::optional<Replies> QuitCurrentAccount(GameSession& session, const nlohmann::json& req, Done& done);
    std::optional<Replies> Settlement(GameSession& session, const nlohmann::json& req, Done& done);
    std::optional<Replies> RequestVerify(const nlohmann::json& req, Done& done);
    Replies GetGameConfig(const nlohmann::json& req);
    Replies CheckUpdate(const nlohmann::json& req);
    Replies StartGame(GameSession& session, const nlohmann::json& req);
    Replies GetUserData(const nlohmann::json& req);
    Replies GetSongPackageInfo(const nlohmann::json& req);
    Replies GetRankList(const nlohmann::json& req);
    Replies GetSongRankList(const nlohmann::json& req);
    Replies FeedbackError(GameSession& session, const nlohmann::json& req);
    Replies RequestVerifyCode(const nlohmann::json& req);

    // The account when the request's token is a live token of the user id it names; a token that
    // waits for its verification code only where `allowPending`.
    std::optional<Checked> CheckToken(const nlohmann::json& req, bool allowPending = false) const;
    // The account of a checked token whose request names the account's own mobile number.
    std::optional<server::STAccount> VerifiedMobileAccount(const Checked& who, const nlohmann::json& req);
    // Revokes the token and forgets it in the session when it is the session's.
    void EndToken(GameSession& session, const std::string& func, const std::string& tokenHash, bool reply,
                  Done& done);
    Reply AccountData(const server::STAccount& account, const std::string& token) const;
    int SongIdFor(const GameSession& session, const std::string& md5, const std::string& title) const;

    const ServerSettings& m_Settings;
    ServerStore& m_Store;
    std::function<Clock::time_point()> m_Now;
    std::vector<std::pair<std::string, int>> m_Thresholds;
    std::map<std::string, int> m_SongIdByPath;
    std::map<std::string, int> m_SongIdByTitle;
    server::VerifyCodeBook m_Codes;
    server::RateLimiter m_FeedbackByAddress;
};
