// The program's window and its screenshot.
#include "ui/ProgramWindow.h"

#include "engine/Runtime.h"
#include "ui/ScreenLogConsole.h"

namespace ui {

// Opens the window host over the runtime, links its console to the screen log and, when the
// settings ask for it, schedules one screenshot on the frame loop. Open returns null when the host
// cannot be opened.
std::string ProgramWindow::DisplayProblem() { return engine::Window::DisplayProblem(); }

std::unique_ptr<ProgramWindow> ProgramWindow::Open(engine::Runtime& runtime, const Settings& settings,
                                                   std::string& error) {
    std::unique_ptr<ProgramWindow> w(new ProgramWindow(runtime));
    // Copied into the object because the delayed call reads the screenshot path long after Open
    // has returned.
    w->m_Settings = settings;
    engine::WindowHost::Options o;
    o.window.title = "Chipfall";
    w->m_Host = engine::WindowHost::Open(runtime, o, error);
    if (!w->m_Host) return nullptr;
    if (auto* console = w->m_Host->Console()) console->SetHook(ScreenLogConsole::Hook());
    if (settings.screenshot) {
        // An explicit time wins over the quit time; with neither set, no screenshot is scheduled.
        const std::optional<double> at = settings.screenshotAt ? settings.screenshotAt : settings.quitAfter;
        if (at) {
            ProgramWindow* self = w.get();
            runtime.Loop().InvokeAfter(self, *at, [self] {
                self->m_Host->RequestScreenshot(
                    *self->m_Settings.screenshot,
                    [self](bool ok, const engine::Picture&) { self->m_Written = ok; });
            });
        }
    }
    return w;
}

// The delayed call was registered under this object and holds a raw pointer to it, so it must be
// cancelled before the object goes.
ProgramWindow::~ProgramWindow() { m_Runtime.Loop().CancelInvokes(this); }

}  // namespace ui
