// What the game-server client reaches of the other areas, answered by those that exist.
#pragma once

#include "net/INetworkHooks.h"

namespace ui {

class ProgramNetworkHooks : public INetworkHooks {
public:
    int SplashVsServer() override;
    bool GameRulesSetGameRules(const nlohmann::json& config) override;
    void GameRunEnterGameScene(const StartGameRequest& config) override;
};

}  // namespace ui
