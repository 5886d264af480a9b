// The play run's calls handed to the real screens.
#include "program/CanvasRunScreens.h"

#include <filesystem>

#include "game/GameRun.h"
#include "game/PlayerData.h"
#include "program/GameRunControl.h"
#include "ui/play/LoadingSong.h"
#include "ui/play/LoadingUI.h"
#include "ui/play/PlayCtrlUI.h"
#include "ui/play/Video.h"
#include "ui/results/SettlementUI.h"

namespace program {

namespace {

// Carries the play run's calls to the screens, looking each one up at the time of the call;
// WithOverlay and WithVideo hold that check and drop the call when the screen is absent. The
// overlay reaches the run through the static PlayCtrlUI::m_Run, which OverlaySetRun replaces and
// the destructor clears. The constructor installs a static test for Video in the same way, and the
// destructor removes it. Hiding the song dialog and showing the results also go on to m_Next.
template <typename F>
void WithOverlay(F&& f) {
    if (PlayCtrlUI* overlay = PlayCtrlUI::Instance()) f(*overlay);
}

}  // namespace

CanvasRunScreens::CanvasRunScreens(IRunScreens& next) : m_Next(next) {
    // Captures nothing and reads GameRun::m_Run on each call, so it follows whichever run is
    // current and answers false when there is none.
    Video::isSplineScene = [] { return GameRun::m_Run && GameRunControl::IsSplineScene(*GameRun::m_Run); };
}

CanvasRunScreens::~CanvasRunScreens() {
    Video::isSplineScene = nullptr;
    PlayCtrlUI::m_Run.reset();
}

void CanvasRunScreens::LoadingSongHide() {
    if (LoadingSong* dialog = LoadingSong::Existing()) dialog->Hide();
    m_Next.LoadingSongHide();
}

engine::Task CanvasRunScreens::LoadingShow(LoadingType type, std::string nickname) {
    if (LoadingUI* curtain = LoadingUI::Instance()) return curtain->Show(type, std::move(nickname));
    // Without a curtain the caller still gets a task, so it can wait in the same way in both
    // cases.
    return Done();
}

engine::Task CanvasRunScreens::LoadingHide() {
    if (LoadingUI* curtain = LoadingUI::Instance()) return curtain->HideCurtain();
    return Done();
}

void CanvasRunScreens::OverlaySetRun(std::shared_ptr<GameRun> run) {
    // The old control is shared, so another holder may keep it alive after the swap; with its
    // listener removed it no longer calls back.
    if (PlayCtrlUI::m_Run) PlayCtrlUI::m_Run->SetStateListener(nullptr);
    // Each call with a run makes a new control, even for the same run; a null run leaves the
    // overlay without one.
    PlayCtrlUI::m_Run = run ? std::make_shared<GameRunControl>(std::move(run)) : nullptr;
}

void CanvasRunScreens::OverlayShow() {
    WithOverlay([](PlayCtrlUI& o) { o.Show(); });
}
void CanvasRunScreens::OverlayHide() {
    WithOverlay([](PlayCtrlUI& o) { o.Hide(); });
}
void CanvasRunScreens::OverlayRefresh() {
    WithOverlay([](PlayCtrlUI& o) { o.Refresh(); });
}
// The run hands the gauge as a fill of 0 to 1; the overlay's bar takes the power in percent.
void CanvasRunScreens::OverlayOnSetPowerProgress(float fill) {
    // A fill of 0.25 reaches the bar as 25.
    WithOverlay([fill](PlayCtrlUI& o) { o.OnSetPowerProgress(fill * 100.0f); });
}
void CanvasRunScreens::OverlayOnClickPowerProgressLight() {
    WithOverlay([](PlayCtrlUI& o) { o.OnClickPowerProgressLight(); });
}
void CanvasRunScreens::OverlayOnStopPowerProgressLight() {
    WithOverlay([](PlayCtrlUI& o) { o.OnStopPowerProgressLight(); });
}
void CanvasRunScreens::OverlayOnSetComboNum(int combo) {
    WithOverlay([combo](PlayCtrlUI& o) { o.OnSetComboNum(combo); });
}
void CanvasRunScreens::OverlayOnSetScoreNum(int score) {
    WithOverlay([score](PlayCtrlUI& o) { o.OnSetScoreNum(score); });
}
void CanvasRunScreens::OverlayOnSetFeverScoreNum(int feverScore, bool fever) {
    WithOverlay([feverScore, fever](PlayCtrlUI& o) { o.OnSetFeverScoreNum(feverScore, fever); });
}

void CanvasRunScreens::SettlementShow(std::shared_ptr<PlayerData> stats, std::function<void()> restart,
                                      std::function<void()> back) {
    if (!stats) return;
    // m_Next comes first and gets copies of the callbacks. They are moved into the results screen
    // afterwards, so the other order could hand m_Next emptied ones. Null stats reach neither.
    m_Next.SettlementShow(stats, restart, back);
    if (SettlementUI* results = SettlementUI::Instance())
        results->Show(*stats, std::move(restart), std::move(back));
}

void CanvasRunScreens::SettlementHide() {
    if (SettlementUI* results = SettlementUI::Existing()) results->Hide();
}

template <typename F>
void WithVideo(F&& f) {
    if (Video* video = Video::Instance()) f(*video);
}

void CanvasRunScreens::VideoResetAll() {
    WithVideo([](Video& v) { v.ResetAll(); });
}
void CanvasRunScreens::VideoSetBga(const std::string& picturePath) {
    // The lambda may borrow the argument by reference because WithVideo runs it before returning
    // and does not store it.
    WithVideo([&](Video& v) { v.SetBga(std::filesystem::path(picturePath)); });
}
// The run's own music plays: its movies are muted.
void CanvasRunScreens::VideoPlay(const std::string& path, double start_s) {
    // The start time narrows from double to float: around 200 s the steps are about 0.000015 s.
    WithVideo([&](Video& v) { v.PlayVideo(true, path, static_cast<float>(start_s)); });
}
void CanvasRunScreens::VideoPlay() {
    WithVideo([](Video& v) { v.PlayVideo(true); });
}
void CanvasRunScreens::VideoPause() {
    WithVideo([](Video& v) { v.PauseVideo(); });
}
void CanvasRunScreens::VideoStop() {
    WithVideo([](Video& v) { v.StopVideo(); });
}
void CanvasRunScreens::VideoChangeSpeed(float speed) {
    WithVideo([speed](Video& v) { v.ChangeVideoSpeed(speed); });
}
void CanvasRunScreens::VideoSetBgAlpha(float alpha) {
    WithVideo([alpha](Video& v) { v.SetBgAlpha(alpha); });
}

}  // namespace program
