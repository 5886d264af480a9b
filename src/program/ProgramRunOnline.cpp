// The results report of a solo drum run.
#include "program/ProgramRunOnline.h"

#include "game/GameRun.h"
#include "game/PlayerData.h"
#include "input/InputManager.h"
#include "net/Network.h"

namespace program {

// Copies the finished run's song data and counts into a report and hands it to the network client
// with the play time and the cheat flag; a payload without stats sends nothing.
void ProgramRunOnline::Settlement(const SettlementPayload& payload) {
    if (!payload.stats) return;
    const PlayerData& stats = *payload.stats;
    SettlementReport report;
    report.md5 = payload.song.md5;
    report.dlevel = payload.song.dlevel;
    report.title = payload.song.title;
    report.dtxLabel = payload.song.dtxLabel;
    report.fullCredit = stats.fullCredit;
    report.score = stats.score;
    report.feverScore = stats.feverScore;
    report.maxComboNum = stats.maxComboNum;
    report.perfectNum = stats.perfectNum;
    report.goodNum = stats.goodNum;
    report.missNum = stats.missNum;
    report.accurate = stats.m_Accurate;
    report.stable = stats.m_Stable;
    // The touch flag comes from the current run, not the payload, so it is read while that run is
    // still set; with no run it is false.
    report.touchMode = GameRun::m_Run && GameRun::m_Run->isTouch;
    report.deviceName = InputManager::m_DeviceName;
    Network::Settlement(report, payload.playTime_s, payload.isCheat);
}

}  // namespace program
