// The in-game controls of a play run: volumes and practice switches, play and scroll speed, the
// music offset, auto play, the A-B loop, the notation pointer, flip, write mode, perspective and
// the view mode, and which of them mark the run as assisted.
#include <cmath>

#include "core/AppTime.h"
#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/text/TextFormat.h"
#include "game/GameLogic.h"
#include "game/GameRun.h"
#include "game/IStaffLogic.h"
#include "game/RunServices.h"

namespace {

// The Game slot's logic when it is the drum logic, else null.
GameLogic* DrumLogic(const GameRun& run) { return dynamic_cast<GameLogic*>(&run.Logic(LogicType::Game)); }

}  // namespace

void GameRun::SetVolume(float t) {
    volume = GameRunConfig::ClampVolume(t);
    RunServices::Sound().SetEffcetVolume(1.5f - volume);
    if (!isSolo) RunServices::Sound().SetBgmVolume(volume);
}

void GameRun::SetEffectVolume(float t) { RunServices::Sound().SetEffcetVolume(t); }

void GameRun::SetBgmVolume(float t) { RunServices::Sound().SetBgmVolume(t); }

void GameRun::SetBgmMute() {
    isBgmMute = !isBgmMute;
    RunServices::Sound().SetBgmMute(isBgmMute);
}

void GameRun::SetSolo(bool on) {
    isSolo = on;
    RunServices::Sound().SetBgmVolume(on ? 0.0f : volume);
}

void GameRun::SetBlind(bool on, bool solo, bool mute, bool metronome) {
    isBlind = on;
    if (on) {
        RunServices::Sound().SetBgmVolume(0);
        isSolo = false;
        isMute = true;
        isMetronome = true;
    } else {
        // The overlay hands back the states it saved when blind practice went on.
        isSolo = solo;
        isMute = mute;
        isMetronome = metronome;
        RunServices::Sound().SetBgmVolume(solo ? 0.0f : volume);
    }
}

void GameRun::SetGameSpeed(float speed) {
    if (GetGameState() == GameState::Pause) return;
    // 0 would freeze the clock and a negative speed run it backwards; the overlay steps by tenths
    // itself, so any speed in the range plays as it is.
    const float clamped = GameRunConfig::ClampSpeedRange(speed);
    if (!(speed >= GameRunConfig::minSpeed && speed <= GameRunConfig::maxSpeed)) {
        engine::Log::Warning(
            engine::FormatText("Play speed {0} is out of range; {1} is used", speed, clamped));
    }
    if (clamped < 1.0f) isCheat = true;
    AppTime::SetTimeScale(clamped);
    gameSpeed = clamped;
    AnchorClock();
    RunServices::Sound().SetPitch(clamped);
    if (GameLogic* logic = DrumLogic(*this)) logic->ChangeVideoSpeed(clamped);
}

void GameRun::SetScrollSpeed(float setting) {
    // The drum logic eases its scroll speed toward (setting + 1) * SCROLL_FACTOR.
    if (GameLogic* logic = DrumLogic(*this)) logic->SetScrollSpeed(GameRunConfig::ClampScrollSpeed(setting));
}

void GameRun::AddBgmOffset(int offset_ms) {
    if (offset_ms == 0) return;
    const long long next = static_cast<long long>(bgmOffset_ms.load()) + offset_ms;
    const long long total = next + bgmOffsetGobal_ms;
    // A total already outside the range may still move back toward it.
    if (offset_ms > 0 && total > kMaxTotalOffset_ms) return;
    if (offset_ms < 0 && total < -kMaxTotalOffset_ms) return;
    bgmOffset_ms = static_cast<int>(next);
    RunServices::Sound().AddBgmOffset(offset_ms);
}

void GameRun::OnAutoPlay(bool on) {
    isAutoPlay = on;
    if (on) isCheat = true;
    ApplyClickOffsets();
}

void GameRun::SetPointer(bool on) {
    isPointer = on;
    if (IStaffLogic* staff = StaffLogic()) staff->ChangeTimeLine(on);
}

void GameRun::SetABLoop(bool on) {
    isCheat = true;
    isABLoop = on;
    IStaffLogic* staff = StaffLogic();
    if (!staff) return;
    if (on) {
        staff->ResetAllBgColor();
        staff->ClearPlayerHitInfo(0);
    } else {
        staff->ClearAllSelectBar();
    }
    // The section plays from the next start.
    GameStop();
}

void GameRun::OnFlip() {
    if (isWriting) return;
    if (GameLogic* logic = DrumLogic(*this)) logic->Flip(!isFlip);
}

void GameRun::OnWriting() {
    // Write mode can be left while flipped, but not entered.
    if (isFlip && !isWriting) return;
    GameLogic* logic = DrumLogic(*this);
    if (!logic) return;
    isCheat = true;
    isWriting = !isWriting;
    // The end of the song is not detected in write mode.
    isEnableEndGame = !isEnableEndGame;
    logic->OnWriting(isWriting);
}

void GameRun::On3D() {
    is3D = !is3D;
    LocalConfig::b3D = is3D;
    Logic(LogicType::Game).On3D(is3D);
}

void GameRun::OnTest() { Logic(LogicType::Game).OnTest(); }

void GameRun::OnChangeGameViewMode(GameViewMode mode) {
    gameViewMode = mode;
    BaseGameLogic& game = Logic(LogicType::Game);
    BaseGameLogic& staff = Logic(LogicType::Staff);
    switch (mode) {
        case GameViewMode::Game:
            game.ShowPanel();
            game.OnChangeGameViewMode(GameViewMode::Game);
            staff.HidePanel();
            break;
        case GameViewMode::Mix:
            game.ShowPanel();
            game.OnChangeGameViewMode(GameViewMode::Mix);
            staff.ShowPanel();
            staff.OnChangeGameViewMode(GameViewMode::Mix);
            break;
        case GameViewMode::Staff:
            // Without a notation logic there is nothing to switch to: only the mode is kept.
            if (!StaffLogic()) return;
            game.HidePanel();
            staff.ShowPanel();
            staff.OnChangeGameViewMode(GameViewMode::Staff);
            break;
        default:
            break;
    }
    RunServices::Screens().OverlayRefresh();
}
