// Window and GL context set-up.
#include "engine/window/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "engine/Log.h"
#include "engine/window/X11Desktop.h"

namespace engine {
namespace {

// Opens an SDL window with its GL context step by step and keeps its swap and fullscreen settings.
// Open asks DisplayProblem before it starts SDL, and from the first successful start on a
// unique_ptr holds the half-built window, so each early return runs the destructor, which releases
// what was reached. The setters remember the last state and skip SDL when nothing changes.
// SetFullscreen has two ways to work, through SDL or by CoverDisplay, and leaves fullscreen by the
// way it entered.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its driver when the process ends; the leak checker then no longer sees the
// driver's globals and reports what they point to. Keeping the driver mapped avoids the false
// reports (sanitizer builds only).
void PinGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium"))) {
                // RTLD_NOLOAD takes hold only of a library that is already loaded, and
                // RTLD_NODELETE then keeps it mapped until the process is gone.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero lets the walk go on to the next loaded object.
            return 0;
        },
        nullptr);
}
#endif

}  // namespace

std::string Window::DisplayProblem() {
    // A named driver is looked at before the display variables, since offscreen needs neither of
    // them.
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver) {
        if (std::strcmp(driver, "dummy") == 0) return "the dummy video driver has no OpenGL";
        return {};  // the caller chose a driver (offscreen, x11, wayland): let SDL try it
    }
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return "no display (DISPLAY is not set)";
    return {};
}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    if (std::string problem = DisplayProblem(); !problem.empty()) {
        error = problem;
        return nullptr;
    }
    // Set before the video subsystem starts, because SDL reads this hint while starting it.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // Made only now because the destructor gives back video and events unconditionally; an object
    // made before they started would give back what it never took.
    std::unique_ptr<Window> w(new Window());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        w->m_Controllers = true;
    } else {
        Log::Warning(std::string("no game controllers: ") + SDL_GetError());
    }
    w->m_Driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";

    // Attributes count only for windows and contexts made after them, so they come before
    // SDL_CreateWindow. The reset clears values an earlier window may have left.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    w->m_Window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.width, options.height, flags);
    if (!w->m_Window) {
        error = std::string("SDL window: ") + SDL_GetError();
        return nullptr;  // the destructor gives the subsystems back
    }
    w->m_Context = SDL_GL_CreateContext(w->m_Window);
    if (!w->m_Context) {
        error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    // epoxy gives ten times the major version plus the minor, so 3.3 reads as 33. It asks the
    // current context, which SDL_GL_CreateContext has just set.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available (version " + std::to_string(epoxy_gl_version()) + ")";
        return nullptr;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The driver is loaded by the time a context exists, so the search for it runs here and not
    // earlier.
    PinGlDriver();
#endif
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &w->m_MaxTextureSize);
    if (const auto* r = glGetString(GL_RENDERER)) w->m_GlRenderer = reinterpret_cast<const char*>(r);
    SDL_DisableScreenSaver();
    // m_VSync starts at -1, so this first call reaches SDL whatever the driver's default is.
    w->SetVSyncCount(1);
    if (options.fullscreen) w->SetFullscreen(true);
    return w;
}

Window::~Window() {
    // The context goes before the window it was made for, and the subsystems go last. Each handle
    // is tested because Open may have stopped before making it.
    if (m_Context) SDL_GL_DeleteContext(m_Context);
    if (m_Window) SDL_DestroyWindow(m_Window);
    SDL_EnableScreenSaver();
    if (m_Controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::SetVSyncCount(int count) {
    // Any positive count becomes 1: a count of 2 still swaps on every blank, and VSyncCount then
    // returns 1.
    const int interval = count > 0 ? 1 : 0;
    if (interval == m_VSync) return;
    if (SDL_GL_SetSwapInterval(interval) != 0) {
        Log::Warning(std::string("vertical sync not changed: ") + SDL_GetError());
    }
    // Kept even when SDL refused, so a caller that sets the same count every frame does not log
    // the warning every frame.
    m_VSync = interval;
}

void Window::SetFullscreen(bool on) {
    if (on == m_Fullscreen) return;
    // The flag is tested first so that a window covered by hand also goes back by hand, even if a
    // window manager has started since. The manager is looked for only on the way in.
    if (m_CoveringByHand || (on && window::LacksWindowManager(m_Window))) {
        if (CoverDisplay(on)) m_Fullscreen = on;
        return;
    }
    if (SDL_SetWindowFullscreen(m_Window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("fullscreen not changed: ") + SDL_GetError());
        return;
    }
    m_Fullscreen = on;
}

bool Window::CoverDisplay(bool on) {
    if (on) {
        SDL_Rect bounds;
        // A failed display lookup gives a negative index, which becomes display 0.
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(m_Window)), &bounds) != 0) {
            Log::Warning(std::string("fullscreen not changed: ") + SDL_GetError());
            return false;
        }
        // Place and size are saved before the window moves; afterwards they would be the display's
        // bounds and there would be nothing to go back to.
        SDL_GetWindowPosition(m_Window, &m_Windowed.x, &m_Windowed.y);
        SDL_GetWindowSize(m_Window, &m_Windowed.w, &m_Windowed.h);
        SDL_SetWindowPosition(m_Window, bounds.x, bounds.y);
        SDL_SetWindowSize(m_Window, bounds.w, bounds.h);
        SDL_RaiseWindow(m_Window);
    } else {
        SDL_SetWindowPosition(m_Window, m_Windowed.x, m_Windowed.y);
        SDL_SetWindowSize(m_Window, m_Windowed.w, m_Windowed.h);
    }
    m_CoveringByHand = on;
    return true;
}

glm::ivec2 Window::DrawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_Window, &w, &h);
    return {w, h};
}

int Window::RefreshRate() const {
    SDL_DisplayMode mode;
    // A failed query gives 0, the same answer as a display with an unspecified rate.
    if (SDL_GetWindowDisplayMode(m_Window, &mode) != 0) return 0;
    return mode.refresh_rate;
}

glm::ivec2 Window::WindowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(m_Window, &w, &h);
    return {w, h};
}

void Window::Swap() { SDL_GL_SwapWindow(m_Window); }

void Window::MakeCurrent() { SDL_GL_MakeCurrent(m_Window, m_Context); }

}  // namespace engine
