// The program's two scenes: "Start" (the start screen) and "Main" (the application root and its
// diagnostics).
#pragma once

#include "core/AppConst.h"
#include "engine/Runtime.h"

namespace ui {

struct SceneSettings {
    ServerAndress server = ServerAndress::本机调试;
};

// Registers both scenes; load "Start" to run the program.
void RegisterScenes(engine::Runtime& runtime, SceneSettings settings);

}  // namespace ui
