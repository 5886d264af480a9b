// The program's window: an SDL2 window with an OpenGL 3.3 core context (functions through
// libepoxy), resizable, with a fullscreen toggle and a vertical-sync setting that can change while
// running. The screen saver stays off while it is open. Where no window manager would carry out
// the fullscreen request (a bare X server), the window covers its display by itself and goes
// back to its own place and size afterwards.
#pragma once

#include <glm/vec2.hpp>
#include <memory>
#include <string>

struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "Chipfall";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool fullscreen = false;
    bool hidden = false;  // tests draw into a window nobody needs to see
};

class Window {
public:
    // Why no window can open here, in one line; empty when one can. SDL falls back to its
    // offscreen driver by itself when there is no display, so this is asked before SDL starts.
    static std::string DisplayProblem();
    // Nothing, with the reason in `error`, when the window or its GL context cannot be made.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);

    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // 0 swaps at once; 1 or more waits for every vertical blank.
    void SetVSyncCount(int count);
    int VSyncCount() const { return m_VSync; }
    void SetFullscreen(bool on);
    bool IsFullscreen() const { return m_Fullscreen; }
    void ToggleFullscreen() { SetFullscreen(!m_Fullscreen); }

    // Pixels of the GL framebuffer, and the window's size in SDL's window coordinates.
    glm::ivec2 DrawableSize() const;
    glm::ivec2 WindowSize() const;
    // Refreshes per second of the display the window is on; 0 when the display does not say.
    int RefreshRate() const;
    void Swap();
    void MakeCurrent();

    SDL_Window* Handle() const { return m_Window; }
    void* GlContext() const { return m_Context; }
    int MaxTextureSize() const { return m_MaxTextureSize; }
    const std::string& VideoDriver() const { return m_Driver; }
    const std::string& GlRenderer() const { return m_GlRenderer; }

private:
    Window() = default;
    // The window moved and sized over its display by hand, and back.
    bool CoverDisplay(bool on);

    SDL_Window* m_Window = nullptr;
    void* m_Context = nullptr;
    bool m_Controllers = false;
    int m_VSync = -1;
    bool m_Fullscreen = false;
    bool m_CoveringByHand = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } m_Windowed;
    int m_MaxTextureSize = 0;
    std::string m_Driver;
    std::string m_GlRenderer;
};

}  // namespace engine
