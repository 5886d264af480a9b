// The real run behind the overlay.
#include "program/GameRunControl.h"

#include "core/LocalConfig.h"
#include "game/BaseScene.h"
#include "game/GameRun.h"
#include "game/IStaffLogic.h"
#include "game/RunServices.h"
#include "library/Home.h"

namespace program {

namespace {
// The scene number that IsSplineScene compares with the result of GameRun::ChooseSceneNumber; the
// two must stay in step, or the spline scene is no longer recognised.
constexpr int kSplineSceneNumber = 1;
}

// The null check covers a control built around an empty pointer. The run has one callback slot, so
// this clears whichever listener is set there.
GameRunControl::~GameRunControl() {
    // The run outlives the overlay's view of it: it must not call back into a screen that let go.
    if (m_GameRun) m_GameRun->StateChangeCallback = nullptr;
}

// Like the other getters that read the run, this dereferences m_GameRun without a check, so a
// control must hold a run before it is asked anything.
GameState GameRunControl::State() const { return m_GameRun->GetGameState(); }
bool GameRunControl::IsPK() const { return m_GameRun->isPK; }
InstrumentType GameRunControl::Instrument() const { return m_GameRun->instrumentType; }
// The fields read with load() are fetched afresh at each call, so two getters called one after the
// other may describe different moments of the run.
GameViewMode GameRunControl::ViewMode() const { return m_GameRun->gameViewMode.load(); }
int GameRunControl::DeviceNumber() const { return m_GameRun->m_DeviceNumber; }
// Static, so a caller can ask about a run without building a control for it. The answer is worked
// out at each call from the run's instrument and PK flag and from the global
// LocalConfig::gameStyle, so a change of that setting can change the answer for the same run.
bool GameRunControl::IsSplineScene(const GameRun& run) {
    return GameRun::ChooseSceneNumber(run.instrumentType, run.isPK, LocalConfig::gameStyle) ==
           kSplineSceneNumber;
}
bool GameRunControl::IsSplineScene() const { return IsSplineScene(*m_GameRun); }
bool GameRunControl::Is3D() const { return m_GameRun->is3D.load(); }
bool GameRunControl::IsTouch() const { return m_GameRun->isTouch; }
float GameRunControl::GameSpeed() const { return m_GameRun->gameSpeed; }
float GameRunControl::Volume() const { return m_GameRun->volume; }
int GameRunControl::TotalOffset_ms() const { return m_GameRun->TotalOffset_ms(); }
int GameRunControl::MidiInOffset_ms() const { return m_GameRun->midiInOffset_ms; }
bool GameRunControl::IsAutoPlay() const { return m_GameRun->isAutoPlay.load(); }
bool GameRunControl::IsSolo() const { return m_GameRun->isSolo; }
bool GameRunControl::IsMute() const { return m_GameRun->isMute.load(); }
bool GameRunControl::IsMetronome() const { return m_GameRun->isMetronome; }
bool GameRunControl::IsPointer() const { return m_GameRun->isPointer; }
bool GameRunControl::IsABLoop() const { return m_GameRun->isABLoop; }
bool GameRunControl::IsBlind() const { return m_GameRun->isBlind; }
bool GameRunControl::IsBlockPause() const { return m_GameRun->isBlockPause.load(); }
bool GameRunControl::IsEnableEndGame() const { return m_GameRun->isEnableEndGame; }
bool GameRunControl::IsWriting() const { return m_GameRun->isWriting.load(); }
// A start bar equal to firstNoteExistBar together with an end bar of -1 counts as no selection;
// moving either one makes a selection. With firstNoteExistBar 2, bars 2 and -1 give false, while 2
// and 8, or 5 and -1, give true.
bool GameRunControl::HasABSelection() const {
    return m_GameRun->startBar != m_GameRun->firstNoteExistBar || m_GameRun->endBar != -1;
}
bool GameRunControl::HasStaffLogic() const { return m_GameRun->StaffLogic() != nullptr; }
std::string GameRunControl::SongTitle() const { return m_GameRun->songInfo.title; }
std::string GameRunControl::DtxLabel() const { return m_GameRun->songInfo.dtxLabel; }
int GameRunControl::PlayerCount() const { return static_cast<int>(m_GameRun->m_PlayerData.size()); }
// A player without data reads as score 0 and 0 misses, so callers can't tell a missing player from
// one who has not scored yet.
std::pair<int, int> GameRunControl::PlayerScoreAndMiss(int player) const {
    const auto stats = m_GameRun->GetPlayerData(player);
    return stats ? std::pair{stats->score, stats->missNum} : std::pair{0, 0};
}

// Replaces the listener set before; the run does not keep a list of them. What the listener
// captures must stay valid until it is replaced or this control is destroyed.
void GameRunControl::SetStateListener(std::function<void(GameState)> listener) {
    m_GameRun->StateChangeCallback = std::move(listener);
}
void GameRunControl::GameStart() { m_GameRun->GameStart(); }
void GameRunControl::GamePause(bool pause) { m_GameRun->GamePause(pause); }
void GameRunControl::GameStop() { m_GameRun->GameStop(); }
void GameRunControl::GameExit() { m_GameRun->GameExit(); }
void GameRunControl::SetBlockPause(bool block) { m_GameRun->GameBlockPause(block); }
void GameRunControl::SetGameSpeed(float speed) { m_GameRun->SetGameSpeed(speed); }
void GameRunControl::SetScrollSpeed(float speed) { m_GameRun->SetScrollSpeed(speed); }
void GameRunControl::AddBgmOffset(int offset_ms) { m_GameRun->AddBgmOffset(offset_ms); }
void GameRunControl::SetVolume(float t) { m_GameRun->SetVolume(t); }
void GameRunControl::SetBgmVolume(float t) { m_GameRun->SetBgmVolume(t); }
void GameRunControl::SetEffectVolume(float t) { m_GameRun->SetEffectVolume(t); }
// Takes no state, unlike SetMute, so the caller can't say here which way the background music
// should end up.
void GameRunControl::SetBgmMute() { m_GameRun->SetBgmMute(); }
void GameRunControl::SetMute(bool on) { m_GameRun->SetMute(on); }
void GameRunControl::SetMetronome(bool on) { m_GameRun->OnMetronome(on); }
void GameRunControl::SetSolo(bool on) { m_GameRun->SetSolo(on); }
// All four options go to the run in one call, so it gets the blind switch together with the solo,
// mute and metronome values meant to go with it.
void GameRunControl::SetBlind(bool on, bool solo, bool mute, bool metronome) {
    m_GameRun->SetBlind(on, solo, mute, metronome);
}
void GameRunControl::SetPointer(bool on) { m_GameRun->SetPointer(on); }
void GameRunControl::SetABLoop(bool on) { m_GameRun->SetABLoop(on); }
void GameRunControl::SetAutoPlay(bool on) { m_GameRun->OnAutoPlay(on); }
void GameRunControl::OnFlip() { m_GameRun->OnFlip(); }
void GameRunControl::OnWriting() { m_GameRun->OnWriting(); }
void GameRunControl::On3D() { m_GameRun->On3D(); }
void GameRunControl::OnChangeGameViewMode(GameViewMode mode) { m_GameRun->OnChangeGameViewMode(mode); }
// The scene is a static shared by all runs, so it is used only while this control's run is still
// the current one. After a restart has put another run in GameRun::m_Run, a control of the old run
// does nothing here instead of masking the new run's scene.
void GameRunControl::ShowMask() {
    if (GameRun::m_GameScene && GameRun::m_Run == m_GameRun) GameRun::m_GameScene->OnShowMask();
}
// StaffLogic() may be null, and paging then does nothing; HasStaffLogic tells the caller
// beforehand.
void GameRunControl::StaffPageUp() {
    if (IStaffLogic* staff = m_GameRun->StaffLogic()) staff->OnPageUp();
}
void GameRunControl::StaffPageDown() {
    if (IStaffLogic* staff = m_GameRun->StaffLogic()) staff->OnPageDown();
}
// The device ID is static and is set even when there is no staff. It is set first, so it already
// holds the new player when ChangePlayer runs.
void GameRunControl::StaffChangePlayer(int player) {
    GameRun::m_CurrentDeviceID = player;
    if (IStaffLogic* staff = m_GameRun->StaffLogic()) staff->ChangePlayer(player);
}

// From here to RandomStart the calls go to shared services and not to the held run, so they act
// the same whichever run this control was built for.
bool GameRunControl::HoldsPhotobombRoom() const { return RunServices::Online().VSHoldsPhotobombRoom(); }
void GameRunControl::LeaveRoom(int force) { RunServices::Online().VSLeaveRoom(force); }
void GameRunControl::ShowHome() { RunServices::Screens().HomeShow(); }
void GameRunControl::SetBackgroundAlpha(float a) { RunServices::Screens().VideoSetBgAlpha(a); }
void GameRunControl::RandomStart() { Home::RandomStart(); }
// The versus client has no player list of its own yet; the header then keeps its names.
std::vector<std::pair<std::string, std::string>> GameRunControl::VersusPlayers() const { return {}; }
std::string GameRunControl::OwnClientId() const { return {}; }

}  // namespace program
