// A play run for the overlay's tests: its state is plain fields the test sets, and every control
// the overlay calls is written down ("GamePause(1)") and, where a real run would, changes the state.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/TextFormat.h"
#include "ui/play/IPlayRun.h"

// Stands in for a running song when code that talks to IPlayRun is tested. Reads answer straight
// from the public fields; a control appends one text to calls, and many also update a field, so a
// test can check both what was asked and what came of it. State changes made by a control go
// through Change, which tells the single listener; a state field written by the test bypasses it.
// A control that the current state refuses is still recorded, so a text in calls proves the
// request and not its effect.
class RecordingPlayRun : public IPlayRun {
public:
    GameState state = GameState::Playing;
    bool pk = false;
    InstrumentType instrument = InstrumentType::Drum;
    GameViewMode view = GameViewMode::Game;
    int devices = 1;
    bool spline = false, is3D = true, touch = false;
    float speed = 1.0f, volume = 0.5f;
    int offset = 0, midiOffset = 0;
    bool autoPlay = false, solo = false, mute = false, metronome = false, pointer = true, abLoop = false,
         blind = false, blockPause = false, endGame = true, abSelection = false, staff = true,
         photobombRoom = false, writing = false, flipped = false;
    std::string title = "Demo", dtxLabel = "EXTREME";
    std::vector<std::pair<int, int>> players = {{0, 0}};
    std::vector<std::pair<std::string, std::string>> versusPlayers;
    std::string ownId;
    // Empty until SetStateListener is called; Change tests for that, so a run without a listener
    // works.
    std::function<void(GameState)> listener;
    // In call order, refused and repeated requests included; nothing here empties it, so a test
    // clears it itself between steps.
    std::vector<std::string> calls;

    // Compares the whole text, arguments included: "GamePause(1)" is found after GamePause(true),
    // "GamePause" is not.
    bool Called(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The calls that change the run or leave it (not the reads, which are not recorded anyway).
    std::string Joined() const {
        // One space between entries and none at the ends: GamePause(true) and GameStop() give
        // "GamePause(1) GameStop"; with no calls the result is empty.
        std::string out;
        for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }

    GameState State() const override { return state; }
    bool IsPK() const override { return pk; }
    InstrumentType Instrument() const override { return instrument; }
    GameViewMode ViewMode() const override { return view; }
    int DeviceNumber() const override { return devices; }
    bool IsSplineScene() const override { return spline; }
    bool Is3D() const override { return is3D; }
    bool IsTouch() const override { return touch; }
    float GameSpeed() const override { return speed; }
    float Volume() const override { return volume; }
    int TotalOffset_ms() const override { return offset; }
    int MidiInOffset_ms() const override { return midiOffset; }
    bool IsAutoPlay() const override { return autoPlay; }
    bool IsSolo() const override { return solo; }
    bool IsMute() const override { return mute; }
    bool IsMetronome() const override { return metronome; }
    bool IsPointer() const override { return pointer; }
    bool IsABLoop() const override { return abLoop; }
    bool IsBlind() const override { return blind; }
    bool IsBlockPause() const override { return blockPause; }
    bool IsEnableEndGame() const override { return endGame; }
    bool IsWriting() const override { return writing; }
    bool HasABSelection() const override { return abSelection; }
    bool HasStaffLogic() const override { return staff; }
    std::string SongTitle() const override { return title; }
    std::string DtxLabel() const override { return dtxLabel; }
    int PlayerCount() const override { return static_cast<int>(players.size()); }
    // A number outside the list yields {0, 0} rather than an out-of-range read, so players may be
    // empty.
    std::pair<int, int> PlayerScoreAndMiss(int p) const override {
        return p >= 0 && p < PlayerCount() ? players[static_cast<size_t>(p)] : std::pair{0, 0};
    }

    void SetStateListener(std::function<void(GameState)> l) override { listener = std::move(l); }
    void GameStart() override {
        calls.push_back("GameStart");
        Change(GameState::Playing);
    }
    void GamePause(bool pause) override {
        calls.push_back(engine::FormatText("GamePause({0})", pause ? 1 : 0));
        // Only a playing run can be paused and only a paused one resumed. Pausing a stopped run
        // records the call but leaves the state at Stoped and does not call the listener.
        if (pause && state == GameState::Playing) Change(GameState::Pause);
        if (!pause && state == GameState::Pause) Change(GameState::Playing);
    }
    void GameStop() override {
        calls.push_back("GameStop");
        Change(GameState::Stoped);
    }
    void GameExit() override {
        calls.push_back("GameExit");
        Change(GameState::Stoped);
    }
    void SetBlockPause(bool b) override {
        calls.push_back(engine::FormatText("SetBlockPause({0})", b ? 1 : 0));
        blockPause = b;
    }
    void SetGameSpeed(float s) override {
        // The text keeps one decimal while the field keeps the full value: 0.73 is recorded as 0.7
        // and stored as 0.73. During a pause the request is recorded but the speed stays.
        calls.push_back(engine::FormatText("SetGameSpeed({0:F1})", s));
        if (state != GameState::Pause) speed = s;
    }
    void SetScrollSpeed(float s) override { calls.push_back(engine::FormatText("SetScrollSpeed({0})", s)); }
    void AddBgmOffset(int o) override {
        calls.push_back(engine::FormatText("AddBgmOffset({0})", o));
        // A step that would leave the range -500 to 500 is dropped whole, not cut to the limit:
        // from 480, +20 gives 500, while +30 leaves 480.
        if (std::abs(offset + o) <= 500) offset += o;
    }
    void SetVolume(float t) override {
        calls.push_back(engine::FormatText("SetVolume({0:F1})", t));
        volume = t;
    }
    void SetBgmVolume(float t) override { calls.push_back(engine::FormatText("SetBgmVolume({0:F1})", t)); }
    void SetEffectVolume(float t) override {
        calls.push_back(engine::FormatText("SetEffectVolume({0:F1})", t));
    }
    void SetBgmMute() override { calls.push_back("SetBgmMute"); }
    void SetMute(bool on) override {
        calls.push_back(engine::FormatText("SetMute({0})", on ? 1 : 0));
        mute = on;
    }
    void SetMetronome(bool on) override {
        calls.push_back(engine::FormatText("SetMetronome({0})", on ? 1 : 0));
        metronome = on;
    }
    void SetSolo(bool on) override {
        calls.push_back(engine::FormatText("SetSolo({0})", on ? 1 : 0));
        solo = on;
    }
    void SetBlind(bool on, bool s, bool m, bool metro) override {
        calls.push_back(
            engine::FormatText("SetBlind({0},{1},{2},{3})", on ? 1 : 0, s ? 1 : 0, m ? 1 : 0, metro ? 1 : 0));
        blind = on;
        // Turning blind on forces its own set and ignores the other three arguments; turning it
        // off takes them over. SetBlind(true, true, false, false) gives solo off, mute on,
        // metronome on; the same with false first gives solo on, mute off, metronome off.
        if (on) {
            solo = false, mute = true, metronome = true;
        } else {
            solo = s, mute = m, metronome = metro;
        }
    }
    void SetPointer(bool on) override {
        calls.push_back(engine::FormatText("SetPointer({0})", on ? 1 : 0));
        pointer = on;
    }
    void SetABLoop(bool on) override {
        calls.push_back(engine::FormatText("SetABLoop({0})", on ? 1 : 0));
        abLoop = on;
        // Switching the loop either way stops the run. The flag is set first, so the listener
        // already reads the new IsABLoop().
        Change(GameState::Stoped);
    }
    void SetAutoPlay(bool on) override {
        calls.push_back(engine::FormatText("SetAutoPlay({0})", on ? 1 : 0));
        autoPlay = on;
    }
    // As the run does: no flip while writing, and write mode is not entered while flipped.
    void OnFlip() override {
        calls.push_back("OnFlip");
        if (!writing) flipped = !flipped;
    }
    void OnWriting() override {
        calls.push_back("OnWriting");
        // Leaving write mode works in any case; only entering it needs flipped to be false.
        if (!flipped || writing) writing = !writing;
    }
    void On3D() override { calls.push_back("On3D"); }
    void OnChangeGameViewMode(GameViewMode m) override {
        calls.push_back(engine::FormatText("View({0})", static_cast<int>(m)));
        view = m;
    }
    void ShowMask() override { calls.push_back("ShowMask"); }
    void StaffPageUp() override { calls.push_back("PageUp"); }
    void StaffPageDown() override { calls.push_back("PageDown"); }
    void StaffChangePlayer(int p) override { calls.push_back(engine::FormatText("ChangePlayer({0})", p)); }
    bool HoldsPhotobombRoom() const override { return photobombRoom; }
    void LeaveRoom(int force) override { calls.push_back(engine::FormatText("LeaveRoom({0})", force)); }
    void ShowHome() override { calls.push_back("ShowHome"); }
    void SetBackgroundAlpha(float a) override { calls.push_back(engine::FormatText("BgAlpha({0:F1})", a)); }
    void RandomStart() override { calls.push_back("RandomStart"); }
    std::vector<std::pair<std::string, std::string>> VersusPlayers() const override { return versusPlayers; }
    std::string OwnClientId() const override { return ownId; }

private:
    void Change(GameState s) {
        // The listener runs before the field is written: State() called inside it still returns
        // the old state, and the new one is the argument. Setting the same state again, such as
        // GameStop() on a stopped run, tells nobody.
        if (s != state && listener) listener(s);
        state = s;
    }
};
