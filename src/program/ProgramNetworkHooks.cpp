// Network hooks of the program.
#include "program/ProgramNetworkHooks.h"

#include "engine/Log.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "library/FolderInfo.h"
#include "library/Home.h"
#include "ui/results/SettlementUI.h"
#include "ui/start/Splash.h"

namespace program {

// Passes the game-server client's calls on to the start screen, the rules, the run, the results
// screen and the song library. The methods keep no state between calls; what they receive lands in
// those areas' own static members or instances. A start screen or results screen that does not
// exist is passed over, with 0 as the splash's answer.
int ProgramNetworkHooks::SplashVsServer() {
    auto* splash = Splash::Instance();
    return splash ? static_cast<int>(splash->VsServer) : 0;
}

// SetGameRules returns an optional: an empty one gives true here, a filled one gives false and its
// content is dropped.
bool ProgramNetworkHooks::GameRulesSetGameRules(const nlohmann::json& config) {
    return !GameRules::SetGameRules(config).has_value();
}

void ProgramNetworkHooks::GameRunEnterGameScene(const StartGameRequest& config) {
    // The song library puts the run's options into the request; anything else starts nothing.
    if (const auto* options = std::any_cast<GameRunConfig>(&config.runConfig)) {
        // The request is const, so the options are copied before the MD5 goes in; without a song
        // they keep the MD5 they came with.
        GameRunConfig run = *options;
        if (config.song) run.song.md5 = config.song->md5;
        GameRun::EnterGameScene(std::move(run));
    } else {
        engine::Log::Error("a song start came back without its run options");
    }
}

void ProgramNetworkHooks::SettlementUIRefreshInfo(int songID) {
    // The results screen keeps the song's server id for its rank tab, when it exists.
    if (SettlementUI* results = SettlementUI::Existing()) results->RefreshInfo(songID);
    // Empty unless a start-song harness was set up, hence the test before the call.
    if (onSettlementReply) onSettlementReply(songID);
}

void ProgramNetworkHooks::HomeSetCurrentSelectGenre(const std::string& genre) {
    Home::m_CurrentSelectGenre = genre;
}

void ProgramNetworkHooks::HomeReDownloadCurrentSongPkg(const std::string& msg, const std::string& songPkgName,
                                                       bool retry) {
    Home::SongHasExpired(msg, songPkgName, retry);
}

void ProgramNetworkHooks::HomeSetServerFolderInfo(const nlohmann::json& tree) {
    Home::serverFolderInfo = FolderInfo::FromJson(tree);
}

void ProgramNetworkHooks::HomeSetSongNameToID(const std::string& songPath, int songId) {
    // A path already in the map gets the new id in place of its old one.
    Home::m_SongNameToID[songPath] = songId;
}

void ProgramNetworkHooks::HomeCoroutineReflashNetDtxFiles(const nlohmann::json& tree) {
    Home::CoroutineReflashNetDtxFiles(FolderInfo::FromJson(tree));
}

}  // namespace program
