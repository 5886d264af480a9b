// The on-screen log's console, drawn with the engine's immediate-mode layer over everything:
// the whole screen in a 480-unit-high space, white at 0.8 opacity, the last lines newest first,
// errors and exceptions red, warnings blue, the rest black.
#pragma once

#include "engine/gl/ImGuiLayer.h"

namespace program {

class ScreenLogConsole {
public:
    // The hook for the engine's console layer: draws while the console is switched on.
    static engine::ImGuiLayer::Hook Hook();
    // One pass of the drawing (between the layer's frame start and end).
    static void Draw();
};

}  // namespace program
