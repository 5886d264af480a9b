// The window's part of every frame.
#include "engine/window/WindowHost.h"

#include <SDL.h>

#include <chrono>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/gl/FontFace.h"
#include "engine/gl/FontLocator.h"
#include "engine/gl/GlDevice.h"
#include "engine/gl/Screenshot.h"
#include "engine/gl/TtfTextMeasurer.h"
#include "engine/input/KeyCodes.h"
#include "engine/input/PointerInput.h"

namespace engine {

// Connects a runtime to a window: Open builds window, device, renderer and console in that order
// and registers EndFrame with the runtime's loop. EndFrame finishes the picture, swaps, then pumps
// events; these pass through the translator, which calls back into the On methods here, and those
// feed the runtime's key and pointer input. Size changes arrive both by event and by a check after
// the pump, and both end in OnResize, which keeps runtime and renderer at one size. The runtime
// holds plain pointers to the host and its renderer, so it must outlive the host.
std::unique_ptr<WindowHost> WindowHost::Open(Runtime& runtime, const Options& options, std::string& error) {
    std::unique_ptr<WindowHost> host(new WindowHost(runtime));
    host->m_Window = Window::Open(options.window, error);
    if (!host->m_Window) return nullptr;
    host->m_Device = GlDevice::Create(host->m_Window->MaxTextureSize());

    // A missing font is logged but does not stop the start: the renderer gets a null font and the
    // runtime keeps the text measurer it had.
    const auto fontFile = FontLocator::FindCjk();
    if (fontFile) {
        std::string fontError;
        host->m_Font = FontFace::Open(*fontFile, fontError);
        if (!host->m_Font) Log::Error("font: " + fontError);
    } else {
        Log::Error("no font with Chinese glyphs found (install fonts-wqy-microhei)");
    }
    GlRenderer::Options ro;
    ro.limits = options.limits;
    ro.textureRoot = options.textureRoot.empty() ? runtime.DataFolder() : options.textureRoot;
    host->m_Renderer = GlRenderer::Create(host->m_Device, host->m_Font, ro, error);
    // Returning here destroys the host, whose destructor copes with the parts that were not made
    // yet.
    if (!host->m_Renderer) return nullptr;
    std::string imguiError;
    host->m_ImGui = ImGuiLayer::Create(*host->m_Window, fontFile ? &*fontFile : nullptr, imguiError);
    if (!host->m_ImGui) Log::Warning("no console layer: " + imguiError);

    // Renderer and runtime take the same size before the first frame, so layout and drawing agree
    // from the start.
    const glm::ivec2 px = host->m_Window->DrawableSize();
    host->m_Renderer->SetFramebufferSize(px);
    runtime.SetScreenSize(px.x, px.y);
    host->FollowDisplayRate();
    if (host->m_Font) runtime.SetTextMeasurer(std::make_unique<TtfTextMeasurer>(host->m_Font));
    // The host keeps ownership, so the destructor has to take this pointer back before the
    // renderer goes.
    runtime.SetRenderer(host->m_Renderer.get());
    // After the runtime's own end of frame, which draws the list.
    host->m_EndOfFrameId = runtime.Loop().AddEndOfFrame([h = host.get()] { h->EndFrame(); });
    Log::Info("window: " + host->m_Window->VideoDriver() + ", " + host->m_Window->GlRenderer());
    return host;
}

WindowHost::~WindowHost() {
    // The callback holds a plain pointer to this host, so it leaves the loop before anything is
    // torn down. An id of 0 means Open never got as far as adding it.
    if (m_EndOfFrameId) m_Runtime.Loop().RemoveCallback(m_EndOfFrameId);
    m_Runtime.Loop().SetDisplayRefreshRate(0);
    // A host that failed before its renderer existed never set one, so the runtime's own is left
    // alone.
    if (m_Renderer) m_Runtime.SetRenderer(nullptr);
    // Controllers are closed while their subsystem still runs; destroying the window shuts it
    // down.
    for (void* c : m_Controllers) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
    // The console and the renderer are released with this window's context current, and the
    // window, which owns the context, goes last.
    if (m_Window) m_Window->MakeCurrent();
    m_ImGui.reset();
    m_Renderer.reset();
    if (m_Device) m_Device->Collect();
    m_Window.reset();
}

void WindowHost::RequestScreenshot(const std::filesystem::path& file, ScreenshotDone done) {
    // Requests gather until the frame ends; several in one frame are saved from the same picture.
    m_Screenshots.push_back({file, std::move(done)});
}

void WindowHost::EndFrame() {
    // Comes before the swap so that a changed count already applies to this frame; an unchanged
    // one costs only a comparison.
    m_Window->SetVSyncCount(m_Runtime.Loop().VSyncCount());
    if (m_ImGui) m_ImGui->Render(m_Renderer->FramebufferSize());
    if (!m_Screenshots.empty()) {
        // Taken after the console is drawn and before the swap, since the back buffer's content is
        // undefined once it has been swapped.
        const Picture shot = Screenshot::Capture(m_Renderer->FramebufferSize());
        for (auto& r : m_Screenshots) {
            const bool ok = Screenshot::SavePng(shot, r.file);
            if (ok) Log::Info("screenshot: " + r.file.string());
            // Called on failure too, with ok false, so a waiting caller gets its answer either
            // way.
            if (r.done) r.done(ok, shot);
        }
        m_Screenshots.clear();
    }
    m_Window->Swap();
    PumpEvents();

    const double now = m_Runtime.RealtimeSinceStartup();
    // m_LastEnd is -1 until one frame has ended, so the first frame leaves lastMs at 0 instead of
    // a made-up interval.
    if (m_LastEnd >= 0) m_Times.lastMs = (now - m_LastEnd) * 1000.0;
    m_LastEnd = now;
    ++m_Times.frames;
    ++m_WindowFrames;
    if (now - m_WindowStart >= 1.0) {
        // The span is divided by its own frames: 51 frames in 1.02 s give 20 ms. The figure stays
        // the same until the next span of at least a second is full.
        m_Times.averageMs = (now - m_WindowStart) * 1000.0 / static_cast<double>(m_WindowFrames);
        m_WindowStart = now;
        m_WindowFrames = 0;
    }
}

void WindowHost::PumpEvents() {
    SdlEventTranslator::Frame f;
    // Ticks and clock are read one right after the other because a gap between them would shift
    // the time of every event in this batch.
    f.sdlTicks = SDL_GetTicks();
    f.clockSeconds = m_Runtime.RealtimeSinceStartup();
    f.windowSize = m_Window->WindowSize();
    f.drawableSize = m_Window->DrawableSize();
    m_Translator.SetFrame(f);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The console layer sees each event first but does not hold it back: the event goes on to
        // the code below in any case.
        if (m_ImGui) m_ImGui->ProcessEvent(e);
        if (e.type == SDL_CONTROLLERDEVICEADDED) {
            // For an added device, which is an index for opening it. SDL sends button events only
            // for opened controllers, so without this the translator would get none.
            if (auto* c = SDL_GameControllerOpen(e.cdevice.which)) m_Controllers.push_back(c);
            continue;
        }
        if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
            for (auto it = m_Controllers.begin(); it != m_Controllers.end(); ++it) {
                auto* c = static_cast<SDL_GameController*>(*it);
                // For a removed device, which is the instance id and not the index, so it is
                // compared with each open controller's id.
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cdevice.which) {
                    SDL_GameControllerClose(c);
                    // Erasing makes the iterator invalid, so the loop has to end here.
                    m_Controllers.erase(it);
                    break;
                }
            }
            continue;
        }
        m_Translator.Translate(e);
    }
    // Whatever the events said, the next frame is drawn for the size the window has now.
    FollowWindowSize();
}

void WindowHost::FollowWindowSize() {
    const glm::ivec2 px = m_Window->DrawableSize();
    // Does nothing when a resize event in the same batch has already brought the renderer to this
    // size.
    if (px != m_Renderer->FramebufferSize()) OnResize(px.x, px.y);
}

void WindowHost::OnKey(const KeyEvent& event) {
    if (event.keyCode == KeyCodes::Return && event.alt) {
        // Only the first press toggles, so holding the keys does not flip back and forth. Repeats
        // and the release with Alt still held are swallowed too, and the runtime sees none of
        // them.
        if (event.down && !event.repeat) m_Window->ToggleFullscreen();
        return;
    }
    m_Runtime.Keys().Push(event);
}

void WindowHost::OnMouseButton(int button, bool down, const glm::vec2& position) {
    m_Runtime.Pointer().PushMouseButton(button, down, position);
}

void WindowHost::OnMouseMove(const glm::vec2& position) { m_Runtime.Pointer().PushMouseMove(position); }

void WindowHost::OnWheel(const glm::vec2& delta) { m_Runtime.Pointer().PushWheel(delta); }

void WindowHost::OnFingerDown(int finger, const glm::vec2& position) {
    m_Runtime.Pointer().PushTouch(finger, TouchPhase::Began, position);
}

void WindowHost::OnFingerMove(int finger, const glm::vec2& position) {
    m_Runtime.Pointer().PushTouch(finger, TouchPhase::Moved, position);
}

void WindowHost::OnFingerUp(int finger, const glm::vec2& position) {
    m_Runtime.Pointer().PushTouch(finger, TouchPhase::Ended, position);
}

void WindowHost::OnTouchCount(int fingers) { m_Runtime.Keys().SetTouchCount(fingers); }

void WindowHost::OnText(const std::string& utf8) { m_Runtime.Pointer().PushText(utf8); }

void WindowHost::OnResize(int width, int height) {
    // An empty size is ignored and the last usable one stays in force.
    if (width <= 0 || height <= 0) return;
    // Only the log line depends on a real change; the sizes and the display rate below are set
    // again even for an equal size.
    if (glm::ivec2(width, height) != m_Renderer->FramebufferSize())
        Log::Info("window size: " + std::to_string(width) + "x" + std::to_string(height));
    m_Runtime.SetScreenSize(width, height);
    m_Renderer->SetFramebufferSize({width, height});
    // Fullscreen or a move may have put it on another display.
    FollowDisplayRate();
}

void WindowHost::FollowDisplayRate() {
    const int hz = m_Window->RefreshRate();
    // A display that does not say (Xvfb, the offscreen driver) counts as the common 60 Hz.
    m_Runtime.Loop().SetDisplayRefreshRate(hz > 0 ? hz : 60);
}

void WindowHost::OnCloseRequest() { m_Runtime.Quit(); }

}  // namespace engine
