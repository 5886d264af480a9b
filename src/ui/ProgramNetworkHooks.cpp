// Network hooks of the program.
#include "ui/ProgramNetworkHooks.h"

#include "game/GameRules.h"
#include "ui/Splash.h"

namespace ui {

int ProgramNetworkHooks::SplashVsServer() {
    auto* splash = Splash::Instance();
    return splash ? static_cast<int>(splash->VsServer) : 0;
}

bool ProgramNetworkHooks::GameRulesSetGameRules(const nlohmann::json& config) {
    return !GameRules::SetGameRules(config).has_value();
}

}  // namespace ui
