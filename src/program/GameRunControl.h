// The overlay's view of a real play run: reads and calls the GameRun it holds, and reaches the
// versus client, the home screen and random play through the run's and the library's services.
#pragma once

#include <memory>

#include "ui/play/IPlayRun.h"

// A forward declaration is enough, since a shared_ptr and a reference can be declared for an
// incomplete type; code that uses the run's members includes game/GameRun.h itself.
class GameRun;

namespace program {

// Keeps no play state of its own: the getters ask the run at each call, and most commands are
// forwarded to it in a single call. ShowMask and StaffChangePlayer also touch statics of GameRun,
// so their effect reaches beyond the held run.
class GameRunControl : public IPlayRun {
public:
    // Shares ownership of the run. The pointer must not be null, because nearly all methods
    // dereference it unchecked.
    explicit GameRunControl(std::shared_ptr<GameRun> run) : m_GameRun(std::move(run)) {}
    ~GameRunControl() override;
    // Gives a mutable run even from a const control. The reference is good only as long as some
    // owner, such as this control, keeps the run alive.
    GameRun& Run() const { return *m_GameRun; }
    // The run plays on the spline lane scene (the scene its options choose).
    static bool IsSplineScene(const GameRun& run);

    GameState State() const override;
    bool IsPK() const override;
    InstrumentType Instrument() const override;
    GameViewMode ViewMode() const override;
    int DeviceNumber() const override;
    // The member form applies the static rule above to the held run.
    bool IsSplineScene() const override;
    bool Is3D() const override;
    bool IsTouch() const override;
    float GameSpeed() const override;
    float Volume() const override;
    int TotalOffset_ms() const override;
    int MidiInOffset_ms() const override;
    bool IsAutoPlay() const override;
    bool IsSolo() const override;
    bool IsMute() const override;
    bool IsMetronome() const override;
    bool IsPointer() const override;
    bool IsABLoop() const override;
    bool IsBlind() const override;
    bool IsBlockPause() const override;
    bool IsEnableEndGame() const override;
    bool IsWriting() const override;
    bool HasABSelection() const override;
    bool HasStaffLogic() const override;
    std::string SongTitle() const override;
    std::string DtxLabel() const override;
    int PlayerCount() const override;
    // The score comes first and the miss count second; both are 0 when the run has no data for
    // this player.
    std::pair<int, int> PlayerScoreAndMiss(int player) const override;

    // Holds one listener at a time, and the destructor removes it from the run.
    void SetStateListener(std::function<void(GameState)> listener) override;
    void GameStart() override;
    void GamePause(bool pause) override;
    void GameStop() override;
    void GameExit() override;
    void SetBlockPause(bool block) override;
    void SetGameSpeed(float speed) override;
    void SetScrollSpeed(float speed) override;
    void AddBgmOffset(int offset_ms) override;
    void SetVolume(float t) override;
    void SetBgmVolume(float t) override;
    void SetEffectVolume(float t) override;
    void SetBgmMute() override;
    void SetMute(bool on) override;
    void SetMetronome(bool on) override;
    void SetSolo(bool on) override;
    void SetBlind(bool on, bool solo, bool mute, bool metronome) override;
    void SetPointer(bool on) override;
    void SetABLoop(bool on) override;
    void SetAutoPlay(bool on) override;
    void OnFlip() override;
    void OnWriting() override;
    void On3D() override;
    void OnChangeGameViewMode(GameViewMode mode) override;
    void ShowMask() override;
    void StaffPageUp() override;
    void StaffPageDown() override;
    // Also changes the static GameRun::m_CurrentDeviceID, with or without a staff.
    void StaffChangePlayer(int player) override;

    bool HoldsPhotobombRoom() const override;
    void LeaveRoom(int force) override;
    void ShowHome() override;
    void SetBackgroundAlpha(float a) override;
    void RandomStart() override;
    std::vector<std::pair<std::string, std::string>> VersusPlayers() const override;
    std::string OwnClientId() const override;

private:
    // Keeps the run alive even after GameRun::m_Run has moved on to another one. It is not
    // reassigned after construction, so a run that replaces this one needs a new control.
    std::shared_ptr<GameRun> m_GameRun;
};

}  // namespace program
