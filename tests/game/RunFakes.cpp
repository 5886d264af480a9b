// The recording fakes and the run test world.
#include "game/RunFakes.h"

#include <algorithm>
#include <cstdio>

#include "charts/CChip.h"
#include "core/AppTime.h"
#include "core/EventCenter.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "game/BaseScene.h"
#include "game/GameRules.h"
#include "game/GameRulesTestSupport.h"
#include "sound/ISongSounds.h"

namespace runtest {

namespace {

std::string Num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// There is no default case, so a compiler can warn when a new value is not handled; a value
// outside the list gives "?".
const char* TypeName(LoadingType type) {
    switch (type) {
        case LoadingType::Normal:
            return "Normal";
        case LoadingType::PK:
            return "PK";
        case LoadingType::Photobomb:
            return "Photobomb";
    }
    return "?";
}

const char* ModeName(GameViewMode mode) {
    switch (mode) {
        case GameViewMode::Game:
            return "Game";
        case GameViewMode::Mix:
            return "Mix";
        case GameViewMode::Staff:
            return "Staff";
    }
    return "?";
}

}  // namespace

// Every access to the list takes the lock, so calls may be recorded from one thread while another
// reads them.
void RunTrace::Add(std::string call) {
    std::lock_guard lock(m_Lock);
    m_Calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can go through it while further calls are
// being added.
std::vector<std::string> RunTrace::Calls() const {
    std::lock_guard lock(m_Lock);
    return m_Calls;
}

// Compares the whole text including the arguments: "Sound.SetPitch" does not count an entry
// "Sound.SetPitch 1". Use Starting when the arguments do not matter.
int RunTrace::Count(const std::string& call) const {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(std::count(m_Calls.begin(), m_Calls.end(), call));
}

// Gives the first match, or -1 if there is none. When two positions are compared to check an
// order, a call that never came looks as if it came first, so its presence needs a check of its
// own.
int RunTrace::IndexOf(const std::string& call) const {
    std::lock_guard lock(m_Lock);
    const auto it = std::find(m_Calls.begin(), m_Calls.end(), call);
    return it == m_Calls.end() ? -1 : static_cast<int>(it - m_Calls.begin());
}

std::vector<std::string> RunTrace::Starting(const std::string& prefix) const {
    std::lock_guard lock(m_Lock);
    std::vector<std::string> out;
    for (const auto& call : m_Calls) {
        // rfind with position 0 tries only the start of the text, which makes it a prefix test. An
        // empty prefix matches every call.
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
}

void RunTrace::Clear() {
    std::lock_guard lock(m_Lock);
    m_Calls.clear();
}

// --- Screens

engine::Task RecordingRunScreens::Curtain(std::string done) {
    // The end of the movement is recorded only after curtainFrames frames, so a test can look at
    // the run while the curtain is still moving. With 0 there is no wait. The text is taken by
    // value because it must outlive these waits.
    for (int i = 0; i < curtainFrames; ++i) co_await engine::NextFrame();
    m_Trace.Add(std::move(done));
}

engine::Task RecordingRunScreens::LoadingShow(LoadingType type, std::string nickname) {
    // This is a plain function that hands back the task of Curtain, so the call is recorded when
    // it is made, and "LoadingUI.Down" follows once the task has finished.
    m_Trace.Add(std::string("LoadingUI.Show ") + TypeName(type) + " '" + nickname + "'");
    return Curtain("LoadingUI.Down");
}

engine::Task RecordingRunScreens::LoadingHide() {
    m_Trace.Add("LoadingUI.Hide");
    return Curtain("LoadingUI.Up");
}

void RecordingRunScreens::OverlaySetRun(std::shared_ptr<GameRun> run) {
    // The text is the same for a null run; overlayRun tells the two apart.
    m_Trace.Add("PlayCtrlUI.SetRun");
    overlayRun = run;
}

void RecordingRunScreens::SettlementShow(std::shared_ptr<PlayerData> stats,
                                         std::function<void()> restartAction,
                                         std::function<void()> backAction) {
    m_Trace.Add("SettlementUI.Show");
    // The two actions are kept and not called, so a test decides when the player restarts or goes
    // back by calling them itself.
    shownStats = std::move(stats);
    restart = std::move(restartAction);
    back = std::move(backAction);
}

void RecordingRunScreens::VideoChangeSpeed(float speed) {
    m_Trace.Add("Video.ChangeVideoSpeed " + Num(speed));
}

void RecordingRunScreens::OverlayOnSetComboNum(int combo) {
    m_Trace.Add("PlayCtrlUI.OnSetComboNum " + std::to_string(combo));
}

void RecordingRunScreens::OverlayOnSetScoreNum(int score) {
    m_Trace.Add("PlayCtrlUI.OnSetScoreNum " + std::to_string(score));
}

void RecordingRunScreens::OverlayOnSetFeverScoreNum(int feverScore, bool fever) {
    m_Trace.Add("PlayCtrlUI.OnSetFeverScoreNum " + std::to_string(feverScore) + (fever ? " true" : " false"));
}

// --- Online

void RecordingRunOnline::Settlement(const SettlementPayload& payload) {
    m_Trace.Add("Network.Settlement");
    settlements.push_back(payload);
}

void RecordingRunOnline::VSSendEvent(const PKHitContent& content) {
    m_Trace.Add("VS.SendEvent");
    // Stored as JSON at the time of the call, so the entry shows what was sent even if the content
    // is changed later.
    vsEvents.push_back(content.ToJson());
}

void RecordingRunOnline::VSSettlement(const nlohmann::ordered_json& content) {
    m_Trace.Add("VS.Settlement");
    vsSettlements.push_back(content);
}

void RecordingRunOnline::VSLeaveRoom(int reason) { m_Trace.Add("VS.LeaveRoom " + std::to_string(reason)); }

// --- Sound

void RecordingRunSound::LoadSound(const ISongSounds& songSounds, const std::string& songFolder) {
    m_Trace.Add("Sound.LoadSound");
    // Nothing is loaded; the sound list and the folder are kept for the test to compare.
    loadedSounds = songSounds.ListWAV();
    loadedFolder = songFolder;
}

void RecordingRunSound::LoadDefaultSound(const std::string& toneQuality) {
    m_Trace.Add("Sound.LoadDefaultSound " + toneQuality);
}

// The channel has no name here because it is left out of the trace; the entry holds the number,
// both times and the offset, in that order.
void RecordingRunSound::PlayBGM(Kessaro::EChannel, int number, double noteOnTime_ms, double lastedTime_ms,
                                int bgmOffset_ms) {
    m_Trace.Add("Sound.PlayBGM " + std::to_string(number) + " " + Num(noteOnTime_ms) + " " +
                Num(lastedTime_ms) + " " + std::to_string(bgmOffset_ms));
}

void RecordingRunSound::SetPitch(float speed) {
    pitch = speed;
    m_Trace.Add("Sound.SetPitch " + Num(speed));
}

void RecordingRunSound::SetMidiInOffset(int offset_ms) {
    midiInOffset = offset_ms;
    m_Trace.Add("Sound.SetMidiInOffset " + std::to_string(offset_ms));
}

void RecordingRunSound::AddBgmOffset(int offset_ms) {
    m_Trace.Add("Sound.AddBgmOffset " + std::to_string(offset_ms));
}

void RecordingRunSound::SetBgmVolume(float volume) {
    bgmVolume = volume;
    m_Trace.Add("Sound.SetBgmVolume " + Num(volume));
}

void RecordingRunSound::SetBgmMute(bool mute) {
    bgmMute = mute;
    m_Trace.Add(std::string("Sound.SetBgmMute ") + (mute ? "true" : "false"));
}

void RecordingRunSound::SetEffcetVolume(float volume) {
    effectVolume = volume;
    m_Trace.Add("Sound.SetEffcetVolume " + Num(volume));
}

void RecordingRunSound::SetMusicClock(const IMusicClock* c) {
    // The clock is only pointed to, not owned. A null clock gets an entry of its own, so a test
    // can tell taking the clock away from setting it.
    clock = c;
    m_Trace.Add(c ? "Sound.SetMusicClock" : "Sound.SetMusicClock none");
}

void RecordingRunSound::PlayDrumPad(int wavIndex, Kessaro::EChannel channel, bool forceDefault) {
    // The channel is written as its number, and " default" is added only when the default sound is
    // forced, so an exact match must allow for both.
    m_Trace.Add("Sound.PlayDrumPad " + std::to_string(wavIndex) + " " +
                std::to_string(static_cast<int>(channel)) + (forceDefault ? " default" : ""));
}

void RecordingRunSound::PlayClickSound(const Kessaro::CChip& chip) {
    m_Trace.Add("Sound.PlayClickSound " + std::to_string(chip.Index));
}

// --- Logics

void RecordingLogic::Init(engine::Component* v, float scrollSpeed) {
    view = v;
    Add("Init " + Num(scrollSpeed));
}

void RecordingLogic::OnChangeGameViewMode(GameViewMode mode) {
    Add(std::string("OnChangeGameViewMode ") + ModeName(mode));
}

void RecordingLogic::_Update() {
    // Notes the run's clock at each update, with 0 when there is no run, so the list has one entry
    // per update.
    clockSeen.push_back(m_Run ? m_Run->LastedTime_ms.load() : 0.0);
    // The test's own action runs before the entry is added, so whatever it causes stands ahead of
    // "_Update" in the trace. GameStart follows the same order.
    if (onUpdate && m_Run) onUpdate(*m_Run);
    Add("_Update");
}

void RecordingLogic::GameStart() {
    if (onGameStart && m_Run) onGameStart(*m_Run);
    Add("GameStart");
}

void RecordingLogic::OnPadEvent(EInputDevice type, int player, EPad pad, double timeStamp_ms, int velocity,
                                double arrival_ms) {
    // The arguments go into the pads list and the trace gets only the name, so order can be
    // checked without spelling out times and velocities.
    pads.push_back({type, player, pad, timeStamp_ms, velocity, arrival_ms});
    Add("OnPadEvent");
}

void RecordingLogic::OnMidiEvent(EInputDevice, int, STInputEvent event) {
    midi.push_back(event);
    Add("OnMidiEvent");
}

void RecordingStaffLogic::ClearAllSelectBar() {
    // Unlike the other recorded calls this one changes the run: the selection goes back to the
    // first bar with notes, and the end bar to -1.
    if (m_Run) {
        m_Run->startBar = m_Run->firstNoteExistBar;
        m_Run->endBar = -1;
    }
    Add("ClearAllSelectBar");
}

// --- Modes

std::shared_ptr<BaseGameLogic> RecordingRunModes::CreatePianoLogic(GameRun& run) {
    // Without the piano both piano functions return null and record nothing, so a test can cover a
    // run for which the mode is not available.
    if (!withPiano) return nullptr;
    auto logic = std::make_shared<RecordingLogic>(&run, "Piano", m_Trace);
    piano = logic;
    return logic;
}

BaseScene* RecordingRunModes::CreatePianoScene(engine::GameObject& root) {
    if (!withPiano) return nullptr;
    m_Trace.Add("Modes.CreatePianoScene");
    return &root.AddComponent<BaseScene>();
}

std::shared_ptr<BaseGameLogic> RecordingRunModes::CreateStaffLogic(GameRun& run) {
    // Recorded before the check, so the trace shows the request even when null is returned. The
    // piano scene is recorded only when it is really made.
    m_Trace.Add("Modes.CreateStaffLogic");
    if (!withStaff) return nullptr;
    auto logic = std::make_shared<RecordingStaffLogic>(&run, m_Trace);
    staff = logic;
    return logic;
}

// --- World

void ReceiveSampleRules() { GameRules::SetGameRules(gametest::SampleGameConfig()); }

RunWorld::RunWorld(testsupport::TestAppOptions appOptions) : app(std::move(appOptions)) {
    // Settings, events and rules are static and may hold values from an earlier test, so they are
    // set to a known state before the fakes are installed.
    LocalConfig::RestoreDefaults();
    EventCenter::Clear();
    ReceiveSampleRules();
    // RunServices is given the addresses of this object's own members, so the destructor has to
    // reset the services before those members are gone.
    RunServices::Install(&screens);
    RunServices::Install(&online);
    RunServices::Install(&sound);
    RunServices::Install(&modes);
    RunServices::Install(&scenes);
    GameRun::m_CurrentDeviceID = 0;
}

RunWorld::~RunWorld() {
    // The run is destroyed first, while the fakes are still installed, because its shutdown may
    // call them. The services are reset only after the run is released and the background jobs
    // have been waited for.
    if (GameRun::m_Run) GameRun::m_Run->Destroy();
    GameRun::m_Run.reset();
    GameRun::m_GameScene = nullptr;
    // Settings saves of GameExit go to this app's folder.
    Loom::WaitForJobs(5);
    RunServices::ResetAll();
    EventCenter::Clear();
    GameRules::Reset();
    // The time scale is global too; a test that changed it would otherwise alter the clock of the
    // next one.
    AppTime::SetTimeScale(1);
    LocalConfig::RestoreDefaults();
    GameRun::m_CurrentDeviceID = 0;
}

GameRunConfig RunWorld::Options(const ChartBuilder& chart, const std::string& name) const {
    // Writes the chart into the song folder and returns a configuration for the written file, so
    // the file exists before a run is made from it.
    return GameRunConfig(chart.Write(SongDir(), name));
}

std::shared_ptr<GameRun> RunWorld::MakeRun(const GameRunConfig& options) {
    auto run = std::make_shared<GameRun>(options);
    // Published before Init, so code reached from Init already finds the run in m_Run. The static
    // pointer shares ownership, and the run therefore lives on when the caller drops the returned
    // one.
    GameRun::m_Run = run;
    run->Init();
    return run;
}

std::shared_ptr<GameRun> RunWorld::MakeRecordedRun(const GameRunConfig& options) {
    auto run = MakeRun(options);
    // The logic is added after Init and so records nothing of what Init does. It gets a plain
    // pointer to the run, since the run holds the logic and shared ownership in both directions
    // would keep both alive.
    run->AddLogic(LogicType::Game, std::make_shared<RecordingLogic>(run.get(), "Game", trace));
    return run;
}

std::shared_ptr<RecordingLogic> RunWorld::GameLogicOf(const GameRun& run) const {
    // Gives null when the run has no Game logic or one of another type, for example when it was
    // made without MakeRecordedRun.
    return std::dynamic_pointer_cast<RecordingLogic>(run.LogicPtr(LogicType::Game));
}

}  // namespace runtest
