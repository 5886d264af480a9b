// A simple logo panel: fades a logo in and out over its background, then hides and, a little
// later, opens the dialog queue.
#pragma once

#include "engine/Task.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Image;
}

class WelcomeUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/WelcomeUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();

    static WelcomeUI* Instance();

    // Shows the panel and runs its fades; hides it at the end.
    engine::Task FadeOut();
    void Hide() override;
    void EnableShowMessageBox();

    void Awake() override;
    void OnDestroy() override;

    engine::Image* bg = nullptr;
    engine::Image* logo = nullptr;
    bool showLogo = true;

private:
    static inline WelcomeUI* m_Instance = nullptr;
};
