// The message handlers of the local game server: one request in, the replies and pushes out, with
// the token checked on every message that carries one. No sockets here, so any test can drive it.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/GameSession.h"
#include "server/ServerRecords.h"

class ServerSettings;
class ServerStore;

class GameService {
public:
    static constexpr int rankRows = 50;

    // Both must outlive the service.
    GameService(const ServerSettings& settings, ServerStore& store);

    // The messages to send back for one request, in order; empty when it takes no answer.
    // Never throws.
    std::vector<nlohmann::ordered_json> Handle(GameSession& session, const nlohmann::json& request);

    // The grade of a run, as the results screen works it out: the share of full credit rounded to
    // whole percent (ties to even) against thresholds in the order SS, S, A, B, C; "C" when none.
    static std::string Grade(int64_t score, int64_t fullCredit,
                             const std::vector<std::pair<std::string, int>>& thresholds);
    // Experience a grade earns; assisted runs earn none.
    static int ExpGain(const std::string& grade, bool isCheat);

private:
    using Reply = nlohmann::ordered_json;
    using Replies = std::vector<Reply>;

    Replies Login(GameSession& session, const nlohmann::json& req);
    Replies GetGameConfig(const nlohmann::json& req);
    Replies CheckUpdate(const nlohmann::json& req);
    Replies Logout(GameSession& session, const nlohmann::json& req);
    Replies StartGame(GameSession& session, const nlohmann::json& req);
    Replies Settlement(GameSession& session, const nlohmann::json& req);
    Replies GetUserData(const nlohmann::json& req);
    Replies GetSongPackageInfo(const nlohmann::json& req);
    Replies GetRankList(const nlohmann::json& req);
    Replies GetSongRankList(const nlohmann::json& req);
    Replies FeedbackError(const nlohmann::json& req);

    // The account id when the request's token is a live token of the user id it names.
    std::optional<int64_t> CheckToken(const nlohmann::json& req) const;
    Reply AccountData(const server::STAccount& account, const std::string& token) const;
    int SongIdFor(const GameSession& session, const std::string& md5, const std::string& title) const;

    const ServerSettings& m_Settings;
    ServerStore& m_Store;
    std::vector<std::pair<std::string, int>> m_Thresholds;
    std::map<std::string, int> m_SongIdByPath;
    std::map<std::string, int> m_SongIdByTitle;
};
