// The drum logic's power gauge and fever: gains from hits, the drain at every fixed step, and what a
// change of fever means for the scene and the overlay.
#include "core/LocalConfig.h"
#include "engine/FrameLoop.h"
#include "game/BaseGameScene.h"
#include "game/GameLogic.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/RunServices.h"

// Decides the change under the lock and shows it afterwards, because ShowGaugeChange calls into
// the scene and overlay.
void GameLogic::CalcPower(float amount) {
    PowerGauge::EChange change;
    {
        std::lock_guard lock(m_PlayLock);
        change = CalcPowerLocked(amount);
    }
    ShowGaugeChange(change);
}

// The caller holds m_PlayLock. A run without a gauge returns None before the gauge is touched, for
// gains and drains alike.
PowerGauge::EChange GameLogic::CalcPowerLocked(float amount) {
    const GameRun& run = *m_Run;
    if (!PowerGauge::IsEnabled(run.isPK, run.m_DeviceNumber, LocalConfig::gameDifficulty,
                               LocalConfig::gameStyle, run.isTouch)) {
        return PowerGauge::EChange::None;
    }
    // The gauge is told that fever may start only in the Game view with 3D on.
    const bool canStartFever = run.gameViewMode == GameViewMode::Game && run.is3D;
    return m_Gauge.CalcPower(amount, canStartFever,
                             static_cast<float>(GameRules::gameConfig()->globalPara.ReduceSpeed));
}

void GameLogic::ShowGaugeChange(PowerGauge::EChange change) {
    switch (change) {
        case PowerGauge::EChange::FeverStarted:
            if (m_Scene) m_Scene->OnChangeGameViewMode(GameViewMode::Game, true, kFeverStartChange_s);
            break;
        case PowerGauge::EChange::FeverTimeUsedUp:
            // The view returns to the run's own mode, whereas the start of fever asks for Game
            // outright.
            if (m_Scene) m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, false, kViewChange_s);
            RunServices::Screens().OverlayOnStopPowerProgressLight();
            break;
        case PowerGauge::EChange::FeverEnded:
        case PowerGauge::EChange::None:
            break;
    }
}

void GameLogic::_FixedUpdate() {
    PowerGauge::EChange change;
    float power;
    {
        std::lock_guard lock(m_PlayLock);
        // The amount is negative, a drain: a step of 0.02 s at a rate of 5 would give -0.1.
        change =
            CalcPowerLocked(-static_cast<float>(engine::FrameLoop::kFixedDeltaTime) * m_Gauge.m_ReduceSpeed);
        // Copied under the same lock, so the overlay shows the level this drain left. Half of
        // kFull is sent as 0.5.
        power = m_Gauge.m_Power;
    }
    ShowGaugeChange(change);
    RunServices::Screens().OverlayOnSetPowerProgress(power / PowerGauge::kFull);
    if (m_Scene) m_Scene->_FixedUpdate();
}
