// Hooks of the game-server client that record what the client hands the screens, the song library,
// the play run and the versus client, for the client tests against a fake or the real server.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "net/INetworkHooks.h"

namespace testsupport {

class RecordingNetworkHooks : public INetworkHooks {
public:
    int SplashVsServer() override { return vsServerChoice; }
    void TopNavRefreshInfo() override { ++topNavRefreshes; }
    void PlayerInfoUIRefreshInfo() override { ++playerInfoRefreshes; }
    void VerifyCodeUIShow() override { ++verifyShows; }
    void VerifyCodeUIHide() override { ++verifyHides; }
    bool GameRulesSetGameRules(const nlohmann::json& config) override {
        gameRules.push_back(config);
        return acceptRules;
    }
    void VSSetServer(const std::string& host, int port) override { vsServers.emplace_back(host, port); }
    void VSCreateRoom(const StartGameRequest& config) override { rooms.push_back(config); }
    void HomeSetCurrentSelectGenre(const std::string& genre) override { genres.push_back(genre); }
    void HomeReDownloadCurrentSongPkg(const std::string& msg, const std::string& pkg, bool retry) override {
        redownloads.emplace_back(msg, pkg, retry);
    }
    void HomeSetServerFolderInfo(const nlohmann::json& tree) override { trees.push_back(tree); }
    void HomeSetSongNameToID(const std::string& path, int id) override { songIds.emplace_back(path, id); }
    void HomeCoroutineReflashNetDtxFiles(const nlohmann::json& tree) override { merged.push_back(tree); }
    void GameRunEnterGameScene(const StartGameRequest& config) override { entered.push_back(config); }
    void SettlementUIRefreshInfo(int songID) override { settledSongs.push_back(songID); }

    // What the start screen answers, and whether the game takes the rules it is handed.
    int vsServerChoice = 0;
    bool acceptRules = true;

    int topNavRefreshes = 0, playerInfoRefreshes = 0, verifyShows = 0, verifyHides = 0;
    std::vector<nlohmann::json> gameRules, trees, merged;
    std::vector<std::pair<std::string, int>> vsServers, songIds;
    std::vector<StartGameRequest> rooms, entered;
    std::vector<std::string> genres;
    std::vector<std::tuple<std::string, std::string, bool>> redownloads;
    std::vector<int> settledSongs;
};

}  // namespace testsupport
