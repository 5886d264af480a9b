// What SDL does not tell about an X desktop: whether a window manager runs that carries out
// fullscreen requests. On a bare X server SDL's fullscreen changes only its own idea of the
// window's size, so the window has to cover the display by itself.
#pragma once

struct SDL_Window;

namespace engine::window {

// True when the window is on X and no EWMH window manager answers there; false for every other
// video driver and when a manager runs.
bool LacksWindowManager(SDL_Window* window);

}  // namespace engine::window
