// The settlement hand-off and the two actions of the results screen.
#include "game/RunSettlement.h"

#include "engine/Log.h"
#include "game/GameRun.h"
#include "game/PlayerData.h"
#include "game/RunServices.h"

// Sends the current player's results out once the song is over. A versus run only reports to the
// online side and shows no screen here; any other run reports unless isAutoFullCombo is set, then
// opens the results screen, whose buttons come back through Restart and Back. Without statistics
// nothing is sent or shown.
void RunSettlement::Settle(GameRun& run, bool isAutoFullCombo) {
    const std::shared_ptr<PlayerData> stats = run.CurrentPlayerData();
    if (!stats) {
        engine::Log::Error("Settlement: the run has no statistics for the current player");
        return;
    }
    if (run.isPK) {
        // The versus results come back with the server's settlement notice.
        RunServices::Online().VSSettlement(PKSettlementContent(*stats));
        return;
    }
    if (!isAutoFullCombo) {
        SettlementPayload payload;
        payload.song = run.songInfo;
        payload.stats = stats;
        payload.playTime_s = static_cast<float>(run.TotalGameTime_ms / 1000.0);
        payload.isCheat = run.isCheat;
        RunServices::Online().Settlement(payload);
    }
    // The callbacks hold the run weakly, so an open results screen does not keep it alive; the
    // statistics are shared and outlast it.
    const std::weak_ptr<GameRun> weak = run.weak_from_this();
    RunServices::Screens().SettlementShow(
        stats, [weak] { Restart(weak); }, [weak] { Back(weak); });
    RunServices::Screens().RobotSettlement();
}

nlohmann::ordered_json RunSettlement::PKSettlementContent(const PlayerData& stats) {
    nlohmann::ordered_json content;
    content["score"] = stats.score;
    // This is the streak still running at the end, so a final Miss makes it 0 while maxcombo keeps
    // the longest one.
    content["combo"] = stats.combo;
    content["perfect"] = stats.perfectNum;
    content["good"] = stats.goodNum;
    content["miss"] = stats.missNum;
    content["maxcombo"] = stats.maxComboNum;
    return content;
}

void RunSettlement::Restart(const std::weak_ptr<GameRun>& weak) {
    const auto run = weak.lock();
    if (!run) return;
    RunServices::Screens().SettlementHide();
    run->GameStart();
}

void RunSettlement::Back(const std::weak_ptr<GameRun>& weak) {
    // The locked pointer keeps the run alive to the end of this function, even if GameExit
    // releases its last other owner.
    const auto run = weak.lock();
    if (!run) return;
    if (RunServices::Online().VSHoldsPhotobombRoom()) RunServices::Online().VSLeaveRoom(0);
    RunServices::Screens().SettlementHide();
    run->GameExit();
    RunServices::Screens().OverlayHide();
    RunServices::Screens().HomeShow();
}
