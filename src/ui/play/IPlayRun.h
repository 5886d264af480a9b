// What the in-game overlay reads and calls of the current play run and of what lies around it (the
// versus room, the home screen, random play). The overlay knows nothing else of the run, so its key
// and guard tables can be tested against a recording fake; GameRunControl is the real one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "charts/InstrumentType.h"
#include "game/GameState.h"
#include "game/GameViewMode.h"

class IPlayRun {
public:
    virtual ~IPlayRun() = default;

    // --- What the run is and how it stands
    virtual GameState State() const = 0;
    virtual bool IsPK() const = 0;
    virtual InstrumentType Instrument() const = 0;
    virtual GameViewMode ViewMode() const = 0;
    virtual int DeviceNumber() const = 0;
    // The scene is the spline lane scene (the only one whose background opacity can change).
    virtual bool IsSplineScene() const = 0;
    virtual bool Is3D() const = 0;
    virtual bool IsTouch() const = 0;
    virtual float GameSpeed() const = 0;
    virtual float Volume() const = 0;
    virtual int TotalOffset_ms() const = 0;
    virtual int MidiInOffset_ms() const = 0;
    virtual bool IsAutoPlay() const = 0;
    virtual bool IsSolo() const = 0;
    virtual bool IsMute() const = 0;
    virtual bool IsMetronome() const = 0;
    virtual bool IsPointer() const = 0;
    virtual bool IsABLoop() const = 0;
    virtual bool IsBlind() const = 0;
    virtual bool IsBlockPause() const = 0;
    virtual bool IsEnableEndGame() const = 0;
    // Write (record) mode is on.
    virtual bool IsWriting() const = 0;
    // Bars other than the whole chart are chosen (start bar moved or an end bar set).
    virtual bool HasABSelection() const = 0;
    virtual bool HasStaffLogic() const = 0;
    virtual std::string SongTitle() const = 0;
    virtual std::string DtxLabel() const = 0;
    // Players with statistics in the run; score and miss count of one (0 when it has none).
    virtual int PlayerCount() const = 0;
    virtual std::pair<int, int> PlayerScoreAndMiss(int player) const = 0;

    // --- The run's controls
    // Called on the main thread with the new state before each change; null unsubscribes.
    virtual void SetStateListener(std::function<void(GameState)> listener) = 0;
    virtual void GameStart() = 0;
    virtual void GamePause(bool pause) = 0;
    virtual void GameStop() = 0;
    virtual void GameExit() = 0;
    virtual void SetBlockPause(bool block) = 0;
    virtual void SetGameSpeed(float speed) = 0;
    virtual void SetScrollSpeed(float speed) = 0;
    virtual void AddBgmOffset(int offset_ms) = 0;
    virtual void SetVolume(float t) = 0;
    virtual void SetBgmVolume(float t) = 0;
    virtual void SetEffectVolume(float t) = 0;
    virtual void SetBgmMute() = 0;
    virtual void SetMute(bool on) = 0;
    virtual void SetMetronome(bool on) = 0;
    virtual void SetSolo(bool on) = 0;
    virtual void SetBlind(bool on, bool solo, bool mute, bool metronome) = 0;
    virtual void SetPointer(bool on) = 0;
    virtual void SetABLoop(bool on) = 0;
    virtual void SetAutoPlay(bool on) = 0;
    virtual void OnFlip() = 0;
    virtual void OnWriting() = 0;
    virtual void On3D() = 0;
    virtual void OnChangeGameViewMode(GameViewMode mode) = 0;
    // The scene's background mask behind the lanes.
    virtual void ShowMask() = 0;
    // The notation view's pages and the player it shows (nothing without a notation logic).
    virtual void StaffPageUp() = 0;
    virtual void StaffPageDown() = 0;
    virtual void StaffChangePlayer(int player) = 0;

    // --- Around the run
    // A versus room is held for a solo play opened as a room.
    virtual bool HoldsPhotobombRoom() const = 0;
    virtual void LeaveRoom(int force) = 0;
    virtual void ShowHome() = 0;
    // Opacity of the background picture and movie (the layer decides where it applies).
    virtual void SetBackgroundAlpha(float a) = 0;
    virtual void RandomStart() = 0;
    // The versus players (client id, nickname) and the own client id.
    virtual std::vector<std::pair<std::string, std::string>> VersusPlayers() const = 0;
    virtual std::string OwnClientId() const = 0;
};
