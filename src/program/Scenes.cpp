// Scene set-up functions: which objects and components each scene holds.
#include "program/Scenes.h"

#include "core/AppManager.h"
#include "core/ScreenLog.h"
#include "core/SocketDebug.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/RectTransform.h"
#include "engine/layout/LayoutLibrary.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/InstallDamageNotice.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/RightTips.h"
#include "ui/framework/ShortcutPads.h"
#include "ui/home/HomeUI.h"
#include "ui/play/Video.h"
#include "ui/start/Splash.h"

namespace program {

// Registers how the start and main scenes are filled and provides the main canvas they rely on.
// The start scene's splash receives the layout list that the main scene's screens will need. The
// main scene then makes its canvas first and adds the screens, the application root and the helper
// objects. Other code finds the canvas by its tag, as ShowMainBackdrop does.
const std::vector<engine::LayoutRequirement>& MainCanvasNeeds() {
    static const std::vector<engine::LayoutRequirement> needs = {{"", "Canvas"}};
    return needs;
}

engine::GameObject& CreateMainCanvas(engine::Runtime& rt) {
    if (engine::GameObject* canvas = rt.Layouts().Instantiate(kMainCanvasLayout)) {
        // A layout counts only if its root has the tag and a Canvas component; otherwise the
        // instance is destroyed, so that no second root stays beside the bare canvas built below.
        if (canvas->tag() == "MainCanvas" && canvas->GetComponent<engine::Canvas>()) return *canvas;
        rt.Destroy(*canvas);
    }
    auto& root = rt.CreateObject("MainCanvas");
    root.SetTag("MainCanvas");
    root.AddComponent<engine::RectTransform>();
    root.AddComponent<engine::Canvas>();
    return root;
}

// Does nothing when there is no canvas or it has no Background child, as with the bare canvas.
void ShowMainBackdrop(engine::Runtime& rt, bool visible) {
    engine::GameObject* canvas = rt.FindWithTag("MainCanvas");
    engine::GameObject* backdrop = canvas ? canvas->Find("Background") : nullptr;
    if (backdrop) backdrop->SetActive(visible);
}

const std::vector<std::string>& MainSceneResources() {
    static const std::vector<std::string> kResources = {kMainCanvasLayout,  MessageBox::kLayout,
                                                        RightTips::kLayout, ShortcutPads::kLayout,
                                                        HelpUI::kLayout,    HomeUI::kLayout};
    return kResources;
}

// The settings are captured by value because the scene functions run later, when a scene is
// loaded, after this call has returned.
void RegisterScenes(engine::Runtime& runtime, SceneSettings settings) {
    runtime.RegisterScene("Start", [settings](engine::Runtime& rt) {
        auto& splash = rt.CreateObject("Splash").AddComponent<Splash>();
        splash.Server = settings.server;
        splash.m_PlayLogo = settings.showLogo;
        splash.m_MainResources = MainSceneResources();
    });
    runtime.RegisterScene("Main", [settings](engine::Runtime& rt) {
        // Comes before the home panel, since screens hang under this canvas.
        CreateMainCanvas(rt);
        // Made with the scene and hidden until the start-up sequence shows it.
        if (settings.homeScreen) {
            // CreatePanel can return null, in which case the scene goes on without a home screen.
            if (engine::GameObject* home = BaseUI::CreatePanel<HomeUI>(HomeUI::kLayout))
                home->SetActive(false);
        }
        auto& root = rt.CreateObject("AppManager");
        root.AddComponent<ScreenLog>();
        root.AddComponent<AppManager>();
        rt.CreateObject("SocketDebug").AddComponent<SocketDebug>();
        rt.CreateObject("Video").AddComponent<Video>();
        rt.CreateObject("InstallDamageNotice").AddComponent<InstallDamageNotice>();
    });
}

}  // namespace program
