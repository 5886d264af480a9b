// The program's answers to what the core, the song library and the play run call of the screens and
// the online side, installed for the lifetime of the object: the headless home screen, the results
// line, the library's sound and start requests, the results report, the lane scenes in a window
// (headless, drum runs keep the null scene), and the start-song harness when the command line asks
// for it. The screens installed before it keep the core's other calls.
#pragma once

#include <memory>
#include <optional>

#include "program/CanvasHome.h"
#include "program/CanvasRunScreens.h"
#include "program/HeadlessHome.h"
#include "program/HeadlessRunScreens.h"
#include "program/ProgramLibraryOnline.h"
#include "program/ProgramRunOnline.h"
#include "program/StartSongHarness.h"

class LaneScenes;

namespace program {

class ProgramNetworkHooks;

class ProgramServices {
public:
    ProgramServices(std::optional<StartSongHarness::Options> startSong, bool headless,
                    ProgramNetworkHooks& networkHooks);
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // 0, or the harness's code when it could not play its song to the results.
    int ExitCode() const { return m_Harness ? m_Harness->ExitCode() : 0; }

private:
    HeadlessHome m_Home;
    CanvasHome m_CanvasHome;
    // The canvas home with a window, unless the start-song harness drives the headless one.
    IProgramHome& m_ActiveHome;
    IScreenServices& m_PreviousScreens;
    HeadlessRunScreens m_Screens;
    // With a window the run's curtain, overlay, results and background are the real screens.
    std::unique_ptr<CanvasRunScreens> m_CanvasRun;
    ProgramLibraryOnline m_LibraryOnline;
    ProgramRunOnline m_RunOnline;
    std::unique_ptr<StartSongHarness> m_Harness;
    std::unique_ptr<LaneScenes> m_LaneScenes;
    ProgramNetworkHooks& m_NetworkHooks;
};

}  // namespace program
