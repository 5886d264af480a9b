// Network hooks of the program.
#include "ui/ProgramNetworkHooks.h"

#include "engine/Log.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "ui/Splash.h"

namespace ui {

int ProgramNetworkHooks::SplashVsServer() {
    auto* splash = Splash::Instance();
    return splash ? static_cast<int>(splash->VsServer) : 0;
}

bool ProgramNetworkHooks::GameRulesSetGameRules(const nlohmann::json& config) {
    return !GameRules::SetGameRules(config).has_value();
}

void ProgramNetworkHooks::GameRunEnterGameScene(const StartGameRequest& config) {
    // The song library puts the run's options into the request; anything else starts nothing.
    if (const auto* options = std::any_cast<GameRunConfig>(&config.runConfig)) {
        GameRun::EnterGameScene(*options);
    } else {
        engine::Log::Error("a song start came back without its run options");
    }
}

}  // namespace ui
