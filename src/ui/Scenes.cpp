// Scene set-up functions: which objects and components each scene holds.
#include "ui/Scenes.h"

#include "core/AppManager.h"
#include "core/ScreenLog.h"
#include "core/SocketDebug.h"
#include "ui/Splash.h"

namespace ui {

// Registers a builder function for each scene; Splash loads "Main" at the end of its sequence. The
// settings are captured by copy, since a builder can run after this call has returned.
void RegisterScenes(engine::Runtime& runtime, SceneSettings settings) {
    runtime.RegisterScene("Start", [settings](engine::Runtime& rt) {
        auto& splash = rt.CreateObject("Splash").AddComponent<Splash>();
        // StartSequence passes Server to AppConst::Initialize, so it has to be set before Start
        // runs.
        splash.Server = settings.server;
    });
    runtime.RegisterScene("Main", [](engine::Runtime& rt) {
        auto& root = rt.CreateObject("AppManager");
        root.AddComponent<ScreenLog>();
        root.AddComponent<AppManager>();
        rt.CreateObject("SocketDebug").AddComponent<SocketDebug>();
    });
}

}  // namespace ui
