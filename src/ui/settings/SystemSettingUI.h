// The settings screen: a row of tabs over one of four tab panels (general options, pad mapping,
// latency test, tone set). Changes on the tabs act at once; closing the screen saves the settings
// and the pad mapping. Opened with SystemSettingUI::Instance()->Show() and SwitchGeneralPanel().
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class GameObject;
class Text;
class Toggle;
}  // namespace engine

class DelayTestUI;
class GeneralSettingUI;
class PadSettingUI;
class ToneSettingUI;

class SystemSettingUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/Setting/SystemSettingUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();

    // One tab of the row.
    class TopToggle {
    public:
        TopToggle(engine::GameObject& tab, const std::string& text, int index);
        void Init(const std::string& text, int index);
        // The highlight shows exactly while on; on also takes the keyboard focus.
        void RefreshSetPanel(bool ison);

        int ItemID = 0;
        engine::GameObject* gameobject = nullptr;
        engine::GameObject* Background = nullptr;
        engine::Toggle* toggle = nullptr;
        engine::Text* Label = nullptr;
        int tagindex = 0;
    };

    static SystemSettingUI* Instance();

    // On the general tab; the callers then call SwitchGeneralPanel.
    void Show() override;
    // Hides the four panels and the host, then saves the settings and the pad mapping.
    void Hide() override;

    void SwitchGeneralPanel();
    void SwitchSetPanel();
    void SwitchTimePanel();
    void SwitchTonePanel();

    void Awake() override;
    void OnDestroy() override;

    PadSettingUI* padSetPanel = nullptr;
    GeneralSettingUI* generalSetPanel = nullptr;
    DelayTestUI* delaySetPanel = nullptr;
    ToneSettingUI* toneSetPanel = nullptr;
    engine::Button* m_ButClose = nullptr;
    std::array<std::vector<std::string>, 2> m_ToggleText{
        {{"通用设置", "鼓盘设置", "延迟设置", "音色设置"}, {"0"}}};
    std::vector<std::string> m_Language{"GeneralSetting", "PadSetting", "DelaySetting", "ToneSetting"};
    std::vector<TopToggle> m_Toggles;

    // The keyboard focus of the screen: the tab last switched on.
    engine::Toggle* m_Focus = nullptr;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    void OnTab(int index, bool ison);
    void HangPanel(BaseUI* panel);

    static inline SystemSettingUI* m_Instance = nullptr;
};
