// What the game-server client reaches of the other areas, answered by those that exist.
#pragma once

#include <functional>

#include "net/INetworkHooks.h"

namespace program {

class ProgramNetworkHooks : public INetworkHooks {
public:
    int SplashVsServer() override;
    bool GameRulesSetGameRules(const nlohmann::json& config) override;
    // The start's chart MD5 text goes into the run's options: the results report carries it.
    void GameRunEnterGameScene(const StartGameRequest& config) override;
    void SettlementUIRefreshInfo(int songID) override;

    // Song library.
    void HomeSetCurrentSelectGenre(const std::string& genre) override;
    void HomeReDownloadCurrentSongPkg(const std::string& msg, const std::string& songPkgName,
                                      bool retry) override;
    void HomeSetServerFolderInfo(const nlohmann::json& tree) override;
    void HomeSetSongNameToID(const std::string& songPath, int songId) override;
    void HomeCoroutineReflashNetDtxFiles(const nlohmann::json& tree) override;

    // The server answered a results report.
    std::function<void(int songId)> onSettlementReply;
};

}  // namespace program
