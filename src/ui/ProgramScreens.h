// What the core and the play run call of the screens, answered while the program has no window:
// the home screen is the headless one, the results are a line in the log. Everything else keeps
// the do-nothing defaults.
#pragma once

#include <functional>
#include <memory>

#include "core/ScreenServices.h"
#include "game/IRunScreens.h"
#include "ui/HeadlessHome.h"

namespace ui {

class ProgramScreens : public IScreenServices, public IRunScreens {
public:
    explicit ProgramScreens(HeadlessHome& home) : m_Home(home) {}

    void HomeShow() override;
    void HomeHide() override { m_Home.Hide(); }
    // The chosen level of the selected song.
    int CurSongLevelIndex() override;
    void SettlementShow(std::shared_ptr<PlayerData> stats, std::function<void()> restart,
                        std::function<void()> back) override;

    // Called after the home screen is shown, and when the results are handed over.
    std::function<void()> onHomeShown;
    std::function<void(const PlayerData&)> onSettlement;

private:
    HeadlessHome& m_Home;
};

}  // namespace ui
