// The window-manager check of an X desktop.
#include "engine/window/X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace engine::window {
namespace {

// A manager that has quit may leave its check window's id on the root window: asking that
// window fails, and the failure must not end the program (Xlib's default handler would).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The window the property names, or None.
::Window WindowProperty(Display* display, ::Window on, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = None;
    if (XGetWindowProperty(display, on, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) named = *reinterpret_cast<::Window*>(data);
        XFree(data);
    }
    return named;
}

}  // namespace

bool LacksWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return false;
    // A running EWMH manager names a window of its own on the root, and that window names itself.
    XSync(display, False);
    auto* previous = XSetErrorHandler(IgnoreXError);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window named = WindowProperty(display, attributes.root, check);
    const bool running = named != None && WindowProperty(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    return !running;
}

}  // namespace engine::window
