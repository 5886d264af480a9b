// Puts a runtime in a real window: opens the window and the GL renderer, gives the runtime the
// font's text measuring, and at the end of every frame (after the runtime has drawn its list)
// draws the console layer, writes a requested screenshot, swaps, applies a changed vertical-sync
// setting and turns the window's events into the runtime's key and pointer events. Alt+Return
// toggles fullscreen. After the events the runtime's screen takes the window's size, so the next
// frame is laid out and drawn for the size the window has now; the frame loop knows the display's
// refresh rate, which paces it while vertical sync is on. Frame-time figures for the benchmark and
// the info line.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/GlRenderer.h"
#include "engine/gl/ImGuiLayer.h"
#include "engine/window/IWindowEventSink.h"
#include "engine/window/SdlEventTranslator.h"
#include "engine/window/Window.h"

namespace engine {

class FontFace;
class GlDevice;
class Runtime;

class WindowHost : public IWindowEventSink {
public:
    struct Options {
        WindowOptions window;
        PictureLimits limits;
        std::filesystem::path textureRoot;  // default: the runtime's data folder
    };
    struct FrameTimes {
        double lastMs = 0;     // from the previous frame's end to this one's
        double averageMs = 0;  // over the last second's frames
        uint64_t frames = 0;
    };
    // The picture as written (top row first), for callers that look at its pixels.
    using ScreenshotDone = std::function<void(bool ok, const Picture& picture)>;

    // Nothing, with the reason in `error`, when there is no display or no GL 3.3.
    static std::unique_ptr<WindowHost> Open(Runtime& runtime, const Options& options, std::string& error);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    Window& GetWindow() { return *m_Window; }
    GlRenderer& Renderer() { return *m_Renderer; }
    // Null when ImGui could not start (then nothing draws over the canvases).
    ImGuiLayer* Console() { return m_ImGui.get(); }
    const FontFace* Font() const { return m_Font.get(); }
    const FrameTimes& Times() const { return m_Times; }

    // The frame that ends next is written to `file` (PNG) after everything, console included.
    void RequestScreenshot(const std::filesystem::path& file, ScreenshotDone done = {});
    // Also called once a frame by the host itself.
    void PumpEvents();

    // IWindowEventSink: the window's events for the runtime.
    void OnKey(const KeyEvent& event) override;
    void OnMouseButton(int button, bool down, const glm::vec2& position) override;
    void OnMouseMove(const glm::vec2& position) override;
    void OnWheel(const glm::vec2& delta) override;
    void OnFingerDown(int finger, const glm::vec2& position) override;
    void OnFingerMove(int finger, const glm::vec2& position) override;
    void OnFingerUp(int finger, const glm::vec2& position) override;
    void OnTouchCount(int fingers) override;
    void OnText(const std::string& utf8) override;
    void OnResize(int width, int height) override;
    void OnCloseRequest() override;

private:
    explicit WindowHost(Runtime& runtime) : m_Runtime(runtime), m_Translator(*this) {}
    void EndFrame();
    // The screen takes the framebuffer's size as the window has it now.
    void FollowWindowSize();
    // The frame loop learns the refresh rate of the display the window is on.
    void FollowDisplayRate();

    Runtime& m_Runtime;
    std::unique_ptr<Window> m_Window;
    std::shared_ptr<GlDevice> m_Device;
    std::shared_ptr<const FontFace> m_Font;
    std::unique_ptr<GlRenderer> m_Renderer;
    std::unique_ptr<ImGuiLayer> m_ImGui;
    SdlEventTranslator m_Translator;
    uint64_t m_EndOfFrameId = 0;
    struct Request {
        std::filesystem::path file;
        ScreenshotDone done;
    };
    std::vector<Request> m_Screenshots;
    std::vector<void*> m_Controllers;  // SDL_GameController*
    FrameTimes m_Times;
    double m_LastEnd = -1;
    double m_WindowStart = 0;
    uint64_t m_WindowFrames = 0;
};

}  // namespace engine
