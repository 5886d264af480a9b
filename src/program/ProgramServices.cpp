// Installing the program's services.
#include "program/ProgramServices.h"

#include "core/AppServices.h"
#include "game/PlayerData.h"
#include "game/RunServices.h"
#include "library/LibraryServices.h"
#include "program/ProgramNetworkHooks.h"
#include "scenes/LaneScenes.h"
#include "ui/home/AutoRobot.h"
#include "ui/results/SettlementUI.h"

namespace program {

// Chooses the screens for the way the program was started and installs them as the services that
// the core, library and run call. A headless start or a start-song run takes the headless home,
// while the run screens and lane scenes depend on headless alone: a start-song run in a window has
// the headless home but real play screens. The destructor undoes the installs, because the
// services are members of this object.
ProgramServices::ProgramServices(std::optional<StartSongHarness::Options> startSong, bool headless,
                                 ProgramNetworkHooks& networkHooks)
    : m_ActiveHome(headless || startSong ? static_cast<IProgramHome&>(m_Home) : m_CanvasHome),
      m_PreviousScreens(AppServices::Screens()),
      m_Screens(m_ActiveHome, m_PreviousScreens),
      m_NetworkHooks(networkHooks) {
    if (startSong) {
        // The options are moved out only here, after the initialiser list has tested startSong to
        // pick the home.
        m_Harness = std::make_unique<StartSongHarness>(std::move(*startSong), m_Home, headless);
        m_Screens.onHomeShown = [this] { m_Harness->Begin(); };
        m_Screens.onSettlement = [this](const PlayerData& stats) { m_Harness->OnSettlement(stats); };
        m_NetworkHooks.onSettlementReply = [this](int songId) { m_Harness->OnSettlementReply(songId); };
    }
    // The casts pick the Install overload: m_Screens serves as both screen services and run
    // screens.
    AppServices::Install(static_cast<IScreenServices*>(&m_Screens));
    if (headless) {
        RunServices::Install(static_cast<IRunScreens*>(&m_Screens));
    } else {
        // Wraps m_Screens, which must therefore outlive it; the member order sees to that.
        m_CanvasRun = std::make_unique<CanvasRunScreens>(m_Screens);
        RunServices::Install(static_cast<IRunScreens*>(m_CanvasRun.get()));
    }
    RunServices::Install(static_cast<IRunOnline*>(&m_RunOnline));
    LibraryServices::Install(static_cast<ILibraryScreens*>(&m_ActiveHome));
    // The robot leaves the results as a player would: on the results screen when there is one.
    AutoRobot::backToHome = [this] {
        // Headless there is no m_CanvasRun, so the results screen is not looked up at all.
        if (SettlementUI* results = m_CanvasRun ? SettlementUI::Existing() : nullptr) {
            results->BackToHome();
        } else {
            m_Screens.SettlementBackToHome();
        }
    };
    LibraryServices::Install(static_cast<ILibraryOnline*>(&m_LibraryOnline));
    if (!headless) {
        m_LaneScenes = std::make_unique<LaneScenes>();
        RunServices::Install(static_cast<IRunScenes*>(m_LaneScenes.get()));
    }
}

// The callbacks capture this object or its harness, so they are emptied before the members go; the
// core gets back the screens it had before.
ProgramServices::~ProgramServices() {
    m_NetworkHooks.onSettlementReply = nullptr;
    AutoRobot::backToHome = nullptr;
    LibraryServices::ResetAll();
    if (m_LaneScenes) RunServices::Install(static_cast<IRunScenes*>(nullptr));
    RunServices::Install(static_cast<IRunScreens*>(nullptr));
    RunServices::Install(static_cast<IRunOnline*>(nullptr));
    AppServices::Install(&m_PreviousScreens);
}

}  // namespace program
