// Headless answers of the screens.
#include "program/HeadlessRunScreens.h"

#include <algorithm>

#include "engine/Log.h"
#include "game/GameRun.h"
#include "game/PlayerData.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "library/IItemView.h"
#include "program/Scenes.h"
#include "ui/home/AutoRobot.h"

namespace program {

// The order matters to onHomeShown: it is called last, when the backdrop is on and the home screen
// has asked for its list. Without a current runtime the backdrop step is skipped.
void HeadlessRunScreens::HomeShow() {
    m_Next.HomeShow();
    if (auto* rt = engine::Runtime::TryCurrent()) ShowMainBackdrop(*rt, true);
    m_Home.Show();
    if (onHomeShown) onHomeShown();
}

void HeadlessRunScreens::HomeHide() {
    m_Home.Hide();
    // The run's scene shows in its place.
    if (auto* rt = engine::Runtime::TryCurrent()) ShowMainBackdrop(*rt, false);
}

// The home screen's own level wins. Otherwise it is the position of the selected entry's dtxLabel
// in dtxLabels, so the second label gives 1; no selection or an unknown label gives 0.
int HeadlessRunScreens::CurSongLevelIndex() {
    if (const auto level = m_Home.CurSongLevelIndex()) return *level;
    const auto entry = Home::selectedItem ? Home::selectedItem->Entry() : nullptr;
    if (!entry) return 0;
    const auto it = std::find(entry->dtxLabels.begin(), entry->dtxLabels.end(), entry->dtxLabel);
    return it == entry->dtxLabels.end() ? 0 : static_cast<int>(it - entry->dtxLabels.begin());
}

void HeadlessRunScreens::SettlementShow(std::shared_ptr<PlayerData> stats, std::function<void()> /*restart*/,
                                        std::function<void()> back) {
    // Returns before m_Back is touched, so a call without results leaves the earlier back action
    // in place.
    if (!stats) return;
    // Stored before onSettlement is called, so that callback may already use SettlementBackToHome.
    m_Back = std::move(back);
    const std::string title = GameRun::m_Run ? GameRun::m_Run->songInfo.title : std::string();
    engine::Log::Info("Results of " + title + ": perfect " + std::to_string(stats->perfectNum) + ", good " +
                      std::to_string(stats->goodNum) + ", miss " + std::to_string(stats->missNum) +
                      ", max combo " + std::to_string(stats->maxComboNum) + ", score " +
                      std::to_string(stats->score));
    if (onSettlement) onSettlement(*stats);
}

void HeadlessRunScreens::RobotSettlement() { AutoRobot::Settlement(); }

void HeadlessRunScreens::SettlementBackToHome() {
    // The action may show the home screen, which hands over the next results.
    auto back = std::move(m_Back);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. Doing this
    // before the call keeps a back action that is stored during it, and makes a second call do
    // nothing.
    m_Back = nullptr;
    if (back) back();
}

}  // namespace program
