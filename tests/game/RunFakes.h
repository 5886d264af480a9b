// Recording fakes of everything a play run reaches outside the drum game (screens, online side,
// sound front, piano and staff modes), recording logics, and RunWorld: a test application with
// all of them installed, the game rules received and a frame driver.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/BaseGameLogic.h"
#include "game/ChartBuilder.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/IStaffLogic.h"
#include "game/RunDriver.h"
#include "game/RunServices.h"
#include "sound/ISongSounds.h"
#include "support/RecordingGameScene.h"
#include "support/TestApp.h"

namespace runtest {

// One ordered trace of call names shared by the fakes; safe from any thread.
class RunTrace {
public:
    void Add(std::string call);
    std::vector<std::string> Calls() const;
    bool Has(const std::string& call) const { return IndexOf(call) >= 0; }
    int Count(const std::string& call) const;
    // Position of the first such call, or -1.
    int IndexOf(const std::string& call) const;
    // The calls that start with prefix, in order.
    std::vector<std::string> Starting(const std::string& prefix) const;
    void Clear();

private:
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

class RecordingRunScreens : public IRunScreens {
public:
    explicit RecordingRunScreens(RunTrace& trace) : m_Trace(trace) {}

    void LoadingSongHide() override { m_Trace.Add("LoadingSong.Hide"); }
    engine::Task LoadingShow(LoadingType type, std::string nickname) override;
    engine::Task LoadingHide() override;
    void OverlaySetRun(std::shared_ptr<GameRun> run) override;
    void OverlayShow() override { m_Trace.Add("PlayCtrlUI.Show"); }
    void OverlayHide() override { m_Trace.Add("PlayCtrlUI.Hide"); }
    void OverlayRefresh() override { m_Trace.Add("PlayCtrlUI.Refresh"); }
    void HomeShow() override { m_Trace.Add("HomeUI.Show"); }
    void HomeHide() override { m_Trace.Add("HomeUI.Hide"); }
    void SettlementShow(std::shared_ptr<PlayerData> stats, std::function<void()> restart,
                        std::function<void()> back) override;
    void SettlementHide() override { m_Trace.Add("SettlementUI.Hide"); }
    void RobotSettlement() override { m_Trace.Add("AutoRobot.Settlement"); }
    void VideoChangeSpeed(float speed) override;
    void OverlayOnSetComboNum(int combo) override;
    void OverlayOnSetScoreNum(int score) override;
    void OverlayOnSetFeverScoreNum(int feverScore, bool fever) override;

    // Frames the curtain takes to come down and to go up.
    int curtainFrames = 0;
    std::weak_ptr<GameRun> overlayRun;
    std::shared_ptr<PlayerData> shownStats;
    std::function<void()> restart, back;

private:
    engine::Task Curtain(std::string done);
    RunTrace& m_Trace;
};

class RecordingRunOnline : public IRunOnline {
public:
    explicit RecordingRunOnline(RunTrace& trace) : m_Trace(trace) {}
    void Settlement(const SettlementPayload& payload) override;
    void VSSendEvent(const PKHitContent& content) override;
    void VSSettlement(const nlohmann::ordered_json& content) override;
    void VSReadyToWork() override { m_Trace.Add("VS.ReadyToWork"); }
    bool VSHoldsPhotobombRoom() override { return holdsPhotobombRoom; }
    void VSLeaveRoom(int reason) override;

    std::vector<SettlementPayload> settlements;
    std::vector<nlohmann::ordered_json> vsSettlements;
    std::vector<nlohmann::ordered_json> vsEvents;
    bool holdsPhotobombRoom = false;

private:
    RunTrace& m_Trace;
};

class RecordingRunSound : public IRunSound {
public:
    explicit RecordingRunSound(RunTrace& trace) : m_Trace(trace) {}
    void LoadSound(const ISongSounds& songSounds, const std::string& songFolder) override;
    void LoadDefaultSound(const std::string& toneQuality) override;
    void InitMusic() override { m_Trace.Add("Sound.InitMusic"); }
    void PlayBGM(Kessaro::EChannel channel, int number, double noteOnTime_ms, double lastedTime_ms,
                 int bgmOffset_ms) override;
    void PlayBGM() override { m_Trace.Add("Sound.PlayBGM"); }
    void PauseBGM() override { m_Trace.Add("Sound.PauseBGM"); }
    void SetPitch(float speed) override;
    void SetMidiInOffset(int offset_ms) override;
    void AddBgmOffset(int offset_ms) override;
    void SetBgmVolume(float volume) override;
    void SetBgmMute(bool mute) override;
    void SetEffcetVolume(float volume) override;
    void StopAllMusic() override { m_Trace.Add("Sound.StopAllMusic"); }
    void HandleMusicByExit() override { m_Trace.Add("Sound.HandleMusicByExit"); }
    void SetMusicClock(const IMusicClock* clock) override;
    void PlayDrumPad(int wavIndex, Kessaro::EChannel channel, bool forceDefault) override;
    void PlayClickSound(const Kessaro::CChip& chip) override;

    // The last values set (the sound front's own view of them).
    float pitch = 1;
    float bgmVolume = -1;
    float effectVolume = -1;
    int midiInOffset = 0;
    bool bgmMute = false;
    const IMusicClock* clock = nullptr;
    std::vector<SongSoundEntry> loadedSounds;
    std::string loadedFolder;

private:
    RunTrace& m_Trace;
};

// A logic that records every call as "<name>.<operation>" with its arguments.
class RecordingLogic : public BaseGameLogic {
public:
    RecordingLogic(GameRun* run, std::string name, RunTrace& trace)
        : BaseGameLogic(run), m_Name(std::move(name)), m_Trace(trace) {}

    struct Pad {
        EInputDevice type;
        int player;
        EPad pad;
        double timeStamp_ms;
        int velocity;
        double arrival_ms;
    };

    void Init(engine::Component* view, float scrollSpeed) override;
    void Destroy() override { Add("Destroy"); }
    void OnChangeGameViewMode(GameViewMode mode) override;
    void On3D(bool perspective) override { Add(std::string("On3D ") + (perspective ? "true" : "false")); }
    void OnTest() override { Add("OnTest"); }
    void ShowPanel() override { Add("ShowPanel"); }
    void HidePanel() override { Add("HidePanel"); }
    void _FixedUpdate() override { Add("_FixedUpdate"); }
    void _Update() override;
    void GameStart() override;
    void GamePause(bool pause) override { Add(std::string("GamePause ") + (pause ? "true" : "false")); }
    void GameStop() override { Add("GameStop"); }
    void Settlement() override { Add("Settlement"); }
    void OnPadEvent(EInputDevice type, int player, EPad pad, double timeStamp_ms, int velocity,
                    double arrival_ms) override;
    void OnMidiEvent(EInputDevice type, int deviceId, STInputEvent event) override;

    // Run in GameStart and _Update, before the record (a notation logic sets its section at the
    // start and reports the section's end from its frame).
    std::function<void(GameRun&)> onGameStart;
    std::function<void(GameRun&)> onUpdate;
    std::vector<Pad> pads;
    std::vector<STInputEvent> midi;
    engine::Component* view = nullptr;
    // The run clock each _Update saw.
    std::vector<double> clockSeen;

protected:
    void Add(const std::string& call) { m_Trace.Add(m_Name + "." + call); }

private:
    std::string m_Name;
    RunTrace& m_Trace;
};

// A notation logic: the Staff slot's logic the run treats as one.
class RecordingStaffLogic : public RecordingLogic, public IStaffLogic {
public:
    RecordingStaffLogic(GameRun* run, RunTrace& trace) : RecordingLogic(run, "Staff", trace) {}
    void ChangeTimeLine(bool on) override { Add(std::string("ChangeTimeLine ") + (on ? "true" : "false")); }
    void ResetAllBgColor() override { Add("ResetAllBgColor"); }
    void ClearPlayerHitInfo(int player) override { Add("ClearPlayerHitInfo " + std::to_string(player)); }
    void ClearAllSelectBar() override;
};

class RecordingRunModes : public IRunModes {
public:
    explicit RecordingRunModes(RunTrace& trace) : m_Trace(trace) {}
    std::shared_ptr<BaseGameLogic> CreatePianoLogic(GameRun& run) override;
    BaseScene* CreatePianoScene(engine::GameObject& root) override;
    std::shared_ptr<BaseGameLogic> CreateStaffLogic(GameRun& run) override;
    engine::Component* StaffPanel() override { return staffPanel; }

    bool withStaff = false;  // drum runs get a RecordingStaffLogic
    bool withPiano = false;  // piano runs get a RecordingLogic named "Piano"
    engine::Component* staffPanel = nullptr;
    std::weak_ptr<RecordingStaffLogic> staff;
    std::weak_ptr<RecordingLogic> piano;

private:
    RunTrace& m_Trace;
};

// The server's sample rules (Perfect 40 ms, Good 80, Miss 150; 100 and 50 points).
void ReceiveSampleRules();

class RunWorld {
public:
    explicit RunWorld(testsupport::TestAppOptions appOptions = {});
    ~RunWorld();
    RunWorld(const RunWorld&) = delete;
    RunWorld& operator=(const RunWorld&) = delete;

    // A folder for charts and their files.
    std::filesystem::path SongDir() const { return app.StorageRoot() / "songs" / "one"; }
    // Options for the chart, written into SongDir.
    GameRunConfig Options(const ChartBuilder& chart, const std::string& name = "song.dtx") const;
    // A run of those options, Init done, made the current run (not started).
    std::shared_ptr<GameRun> MakeRun(const GameRunConfig& options);
    // As above, with a RecordingLogic named "Game" in the Game slot.
    std::shared_ptr<GameRun> MakeRecordedRun(const GameRunConfig& options);
    std::shared_ptr<RecordingLogic> GameLogicOf(const GameRun& run) const;

    testsupport::TestApp app;
    RunTrace trace;
    RecordingRunScreens screens{trace};
    RecordingRunOnline online{trace};
    RecordingRunSound sound{trace};
    RecordingRunModes modes{trace};
    testsupport::RecordingRunScenes scenes;
    RunDriver driver{app};
};

}  // namespace runtest
