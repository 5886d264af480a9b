// The program's window: opens the engine's window host for the runtime, puts the on-screen
// log's console on its immediate-mode layer, gives the background layer its movie player and
// draws the layer, and writes the screenshot asked for on the command line (at a given second,
// else in the frame the timed quit comes) and the numbered pictures asked for while it runs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/window/WindowHost.h"
#include "ui/play/Video.h"

namespace engine {
class Runtime;
}

namespace program {

class ProgramWindow : public IVideoOutput {
public:
    struct Settings {
        std::optional<std::filesystem::path> screenshot;
        std::optional<double> screenshotAt;   // seconds after start
        std::optional<double> quitAfter;      // the timed quit, when there is one
        std::filesystem::path pictureFolder;  // where TakePicture writes
    };

    // Why the program cannot open a window here, in one line; empty when it can.
    static std::string DisplayProblem();
    // Call before the timed quit is set up, so that a screenshot due at the same time comes first.
    static std::unique_ptr<ProgramWindow> Open(engine::Runtime& runtime, const Settings& settings,
                                               std::string& error);

    ~ProgramWindow() override;
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    engine::WindowHost& Host() { return *m_Host; }
    // False when a screenshot was asked for and not written.
    bool ScreenshotDone() const { return !m_Settings.screenshot || m_Written; }
    // Writes the window's next frame to "screenshot-N.png" in the picture folder (N from 1 on, per
    // run); the log names the file once it is written.
    void TakePicture();

    // The background layer's picture or movie, drawn behind everything by the renderer.
    void Present(const std::shared_ptr<const engine::Texture>& picture, const engine::Color& pictureColor,
                 const std::shared_ptr<engine::StreamTexture>& movie,
                 const engine::Color& movieColor) override;

private:
    explicit ProgramWindow(engine::Runtime& runtime) : m_Runtime(runtime) {}

    engine::Runtime& m_Runtime;
    std::unique_ptr<engine::WindowHost> m_Host;
    Settings m_Settings;
    bool m_Written = false;
    int m_Pictures = 0;
};

}  // namespace program
