// The first-use device choice: three large preset buttons that set the lanes, the perspective
// view, the built-in drum sounds, touch play and the MIDI latency in the settings. A first press
// raises a button, a second press on the raised one confirms; Escape takes the first preset.
// Shown once per installation by the start-up (its Hide stores the preference "DeviceChange").
#pragma once

#include <string>

#include "ui/framework/BaseUI.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class GameObject;
}

class DeviceChangeUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/DeviceChangeUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr const char* kPreference = "DeviceChange";

    static DeviceChangeUI* Instance();
    // Whether the choice is on screen now (the start-up waits while it is).
    static bool IsActive();

    void Hide() override;
    void OnButton1(engine::GameObject* button);
    void OnSelect(int dir);
    // Writes the preset of that button name into the settings; other names write nothing.
    static void ApplyPreset(const std::string& buttonName);

    void Awake() override;
    void OnDestroy() override;

    engine::GameObject* m_Selected = nullptr;
    int m_CurSelected = 1;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;
    void OnPadEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    void Press(int n);
    void BuildKeyActions();

    static inline DeviceChangeUI* m_Instance = nullptr;
    ui::KeyActions m_KeyActions;
};
