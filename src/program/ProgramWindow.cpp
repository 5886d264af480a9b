// The program's window and its screenshot.
#include "program/ProgramWindow.h"

#include <cstdlib>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/gl/GlRenderer.h"
#include "engine/video/MpvVideoPlayer.h"
#include "program/ScreenLogConsole.h"

namespace program {

// Opens the window host, lends its GL device to the background movie player and asks it for
// screenshots. Open builds the object in steps and gives its raw pointer to the video factory and
// the timed screenshot, both of which the destructor withdraws. Present is called back with what
// the background layer shows.
std::string ProgramWindow::DisplayProblem() { return engine::Window::DisplayProblem(); }

std::unique_ptr<ProgramWindow> ProgramWindow::Open(engine::Runtime& runtime, const Settings& settings,
                                                   std::string& error) {
    std::unique_ptr<ProgramWindow> w(new ProgramWindow(runtime));
    w->m_Settings = settings;
    engine::WindowHost::Options o;
    o.window.title = "Chipfall";
    w->m_Host = engine::WindowHost::Open(runtime, o, error);
    // The half-built object is destroyed on this return, so the destructor also runs without a
    // host.
    if (!w->m_Host) return nullptr;
    if (auto* console = w->m_Host->Console()) console->SetHook(ScreenLogConsole::Hook());
    ProgramWindow* self = w.get();
    Video::Install(
        [self]() -> std::unique_ptr<engine::IVideoPlayer> {
            engine::MpvVideoPlayer::Options options;
            // Without a sound device (tests, CI) the movie's sound plays into nothing.
            const char* driver = std::getenv("SDL_AUDIODRIVER");
            if (driver && (std::string(driver) == "dummy" || std::string(driver) == "disk"))
                options.audioOutput = "null";
            std::string why;
            // The host is looked up when a player is created, not when the factory is installed. A
            // failed creation logs a warning and returns null, and the window carries on without
            // movies.
            auto player =
                engine::MpvVideoPlayer::Create(self->m_Host->Renderer().Textures().Device(), options, why);
            if (!player) engine::Log::Warning("No background movies: " + why);
            return player;
        },
        self);
    if (settings.screenshot) {
        // The explicit time wins: screenshotAt 5 with quitAfter 10 gives 5, quitAfter 10 alone
        // gives 10. With neither, nothing is scheduled and ScreenshotDone stays false.
        const std::optional<double> at = settings.screenshotAt ? settings.screenshotAt : settings.quitAfter;
        if (at) {
            // Registered under self, the key that CancelInvokes uses in the destructor, so the
            // call cannot fire on a destroyed window.
            runtime.Loop().InvokeAfter(self, *at, [self] {
                self->m_Host->RequestScreenshot(
                    *self->m_Settings.screenshot,
                    [self](bool ok, const engine::Picture&) { self->m_Written = ok; });
            });
        }
    }
    return w;
}

// The body runs before the members are destroyed, so m_Host and its context still exist while the
// player is released.
ProgramWindow::~ProgramWindow() {
    // The movie player draws into this window's GL context: it goes first.
    if (Video* video = Video::Instance()) video->ReleasePlayer();
    Video::Install(nullptr, nullptr);
    m_Runtime.Loop().CancelInvokes(this);
}

void ProgramWindow::TakePicture() {
    // Counted up before use, so the first picture is screenshot-1.png.
    const std::string name = "screenshot-" + std::to_string(++m_Pictures) + ".png";
    m_Host->RequestScreenshot(m_Settings.pictureFolder / name, nullptr);
}

void ProgramWindow::Present(const std::shared_ptr<const engine::Texture>& picture,
                            const engine::Color& pictureColor,
                            const std::shared_ptr<engine::StreamTexture>& movie,
                            const engine::Color& movieColor) {
    engine::GlRenderer& renderer = m_Host->Renderer();
    // A movie takes precedence, and the picture is then ignored.
    if (movie) {
        renderer.SetBackgroundStream(movie, movieColor);
    } else {
        renderer.SetBackground(renderer.TextureFor(picture), pictureColor);
    }
}

}  // namespace program
