// The program's two scenes: "Start" (the start screen) and "Main" (the main canvas the screens
// hang under, the application root and its diagnostics).
#pragma once

#include <string>
#include <vector>

#include "core/AppConst.h"
#include "engine/Runtime.h"
#include "engine/layout/LayoutValidator.h"

namespace program {

struct SceneSettings {
    ServerAndress server = ServerAndress::本机调试;
    // The start screen's logo fade and progress bar (a window shows them).
    bool showLogo = false;
    // The home screen of the main scene (a window without the start-song harness shows it).
    bool homeScreen = false;
};

// Registers both scenes; load "Start" to run the program.
void RegisterScenes(engine::Runtime& runtime, SceneSettings settings);

// The canvas tagged "MainCanvas" that every screen hangs under (a bare one when its layout is
// missing).
engine::GameObject& CreateMainCanvas(engine::Runtime& runtime);
inline constexpr const char* kMainCanvasLayout = "Prefab/UI/MainCanvas";
// What CreateMainCanvas looks for in that layout.
const std::vector<engine::LayoutRequirement>& MainCanvasNeeds();

// Shows or hides the main canvas's full-screen backdrop: it stands behind the screens, and must not
// cover the lane scene while a song plays.
void ShowMainBackdrop(engine::Runtime& runtime, bool visible);

// The layout resources the main scene's screens start with, prepared while the logo shows.
const std::vector<std::string>& MainSceneResources();

}  // namespace program
