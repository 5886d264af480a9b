// The general tab of the settings screen: twenty on/off rows bound to the settings (and to the
// language, vertical sync and the log console) and six dropdowns (skin, lanes, view mode, style,
// difficulty, players). Every change is made in memory at once; the host saves on close.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Dropdown;
class GameObject;
}  // namespace engine

class GeneralSettingItem;

class GeneralSettingUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/Setting/GeneralSettingUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr const char* kSkinListFailed = "Skin 目录读取失败";

    static GeneralSettingUI* Instance();

    void Show() override;
    void Hide() override { BaseUI::Hide(); }
    void Hide(engine::GameObject* /*clicked*/) { Hide(); }

    // Flips the option named by the row object's name.
    void OnSelectItem(engine::GameObject* go);
    void SetItemState(bool on, GeneralSettingItem& item);
    // Every row's state, and the dropdowns' texts in the current language (indices kept).
    void Refresh();

    void Awake() override;
    void OnDestroy() override;

    // Asks the game server for the song-package tree in the current language (a test puts a
    // recorder here).
    static inline std::function<void()> requestPackageTree;

    static const std::vector<std::string>& Options();
    std::map<std::string, GeneralSettingItem*> m_List;
    engine::GameObject* m_ItemTemp = nullptr;
    engine::Dropdown* m_Skin = nullptr;
    engine::Dropdown* m_LaneNumber = nullptr;
    engine::Dropdown* m_GameViewMode = nullptr;
    engine::Dropdown* m_GameStyle = nullptr;
    engine::Dropdown* m_GameDifficulty = nullptr;
    engine::Dropdown* m_DeviceNumber = nullptr;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    // Whether the option of that key is on now; false for a name that is no option.
    static bool IsOn(const std::string& key);
    static bool English();
    void FillSkins();
    void SelectDropdowns();
    void FillDropdownTexts();

    static inline GeneralSettingUI* m_Instance = nullptr;
};
