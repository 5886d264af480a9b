// What the game-server client calls of the screens, the song library, the play run and the versus
// client. Each owner fills in its part when it exists; until then the calls do nothing. Dialogs and
// notices go through AppServices::Screens() instead.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "net/StartGameRequest.h"

class INetworkHooks {
public:
    virtual ~INetworkHooks() = default;

    // Start screen: the versus-server choice (1 is the production server).
    virtual int SplashVsServer() { return 0; }

    // Navigation bar, account screen, verification-code screen.
    virtual void TopNavRefreshInfo() {}
    virtual void PlayerInfoUIRefreshInfo() {}
    virtual void VerifyCodeUIShow() {}
    virtual void VerifyCodeUIHide() {}

    // The game configuration of the login reply, handed over whole; false when it was refused.
    virtual bool GameRulesSetGameRules(const nlohmann::json& /*config*/) { return true; }

    // Versus client: the host and port the server names, and a room for a versus or photobomb start.
    virtual void VSSetServer(const std::string& /*host*/, int /*port*/) {}
    virtual void VSCreateRoom(const StartGameRequest& /*config*/) {}

    // Song library.
    virtual void HomeSetCurrentSelectGenre(const std::string& /*genre*/) {}
    // Asks whether to download the package again.
    virtual void HomeReDownloadCurrentSongPkg(const std::string& /*msg*/, const std::string& /*songPkgName*/,
                                              bool /*retry*/) {}
    // The package tree, already checked: relative paths without "..", http or https zip addresses.
    virtual void HomeSetServerFolderInfo(const nlohmann::json& /*tree*/) {}
    virtual void HomeSetSongNameToID(const std::string& /*songPath*/, int /*songId*/) {}
    virtual void HomeCoroutineReflashNetDtxFiles(const nlohmann::json& /*tree*/) {}

    // Play run and results screen.
    virtual void GameRunEnterGameScene(const StartGameRequest& /*config*/) {}
    virtual void SettlementUIRefreshInfo(int /*songID*/) {}
};
