// Headless answers of the screens.
#include "ui/ProgramScreens.h"

#include <algorithm>

#include "engine/Log.h"
#include "game/GameRun.h"
#include "game/PlayerData.h"
#include "library/Home.h"
#include "ui/Scenes.h"

namespace ui {

// Answers the home and results calls for a program run: showing or hiding home also switches the
// main backdrop, the level index is worked out from the selected song's labels, and a finished
// run's figures become one log line. The two callbacks run last, so a listener finds the home
// screen already shown or the results already logged.
void ProgramScreens::HomeShow() {
    m_Next.HomeShow();
    if (auto* rt = engine::Runtime::TryCurrent()) ShowMainBackdrop(*rt, true);
    m_Home.Show();
    if (onHomeShown) onHomeShown();
}

void ProgramScreens::HomeHide() {
    m_Home.Hide();
    // The run's scene shows in its place.
    if (auto* rt = engine::Runtime::TryCurrent()) ShowMainBackdrop(*rt, false);
}

int ProgramScreens::CurSongLevelIndex() {
    const auto entry = Home::selectedItem ? Home::selectedItem->Entry() : nullptr;
    // With no song selected the answer is 0, the same as for the first level.
    if (!entry) return 0;
    const auto it = std::find(entry->dtxLabels.begin(), entry->dtxLabels.end(), entry->dtxLabel);
    // With the labels A, B, C and the current label C this gives 2; a label missing from the list
    // gives 0, and of two equal labels the first counts.
    return it == entry->dtxLabels.end() ? 0 : static_cast<int>(it - entry->dtxLabels.begin());
}

void ProgramScreens::SettlementShow(std::shared_ptr<PlayerData> stats, std::function<void()> /*restart*/,
                                    std::function<void()> /*back*/) {
    if (!stats) return;
    // The run may already be gone; the figures are then logged with an empty title.
    const std::string title = GameRun::m_Run ? GameRun::m_Run->songInfo.title : std::string();
    engine::Log::Info("Results of " + title + ": perfect " + std::to_string(stats->perfectNum) + ", good " +
                      std::to_string(stats->goodNum) + ", miss " + std::to_string(stats->missNum) +
                      ", max combo " + std::to_string(stats->maxComboNum) + ", score " +
                      std::to_string(stats->score));
    if (onSettlement) onSettlement(*stats);
}

}  // namespace ui
