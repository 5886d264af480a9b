// The tone tab of the settings screen: one toggle per built-in drum tone set. Choosing one stores
// its key and reloads the drum samples from its folder. The host keeps the tab's button hidden.
#pragma once

#include <string>
#include <vector>

#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class GameObject;
}

class ToneSettingUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/Setting/ToneSettingUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();

    static ToneSettingUI* Instance();

    void Show() override { BaseUI::Show(); }
    void Hide() override { BaseUI::Hide(); }
    void Hide(engine::GameObject* /*clicked*/) { Hide(); }

    // Builds the toggles from LocalConfig::quality.
    void AudioCreator();

    void Awake() override;
    void OnDestroy() override;

    engine::GameObject* toneToggle = nullptr;
    std::vector<std::string> toneNameList;
    std::vector<std::string> toneLuanguageList{"Classical", "Jazz"};
    std::vector<engine::GameObject*> toneToggleList;
    bool isOne = false;

protected:
    void OnKeyboardEventUI(EInputDevice device, int deviceID, STInputEvent evt) override;

private:
    void OnToneChanged(const std::string& key, bool ison);

    static inline ToneSettingUI* m_Instance = nullptr;
};
