// The general tab: rows, dropdowns and their checks.
#include "ui/settings/GeneralSettingUI.h"

#include <algorithm>
#include <filesystem>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Edition.h"
#include "core/LocalConfig.h"
#include "core/ScreenLog.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "net/Network.h"
#include "net/UserData.h"
#include "ui/framework/UIText.h"
#include "ui/settings/GeneralSettingItem.h"
#include "ui/settings/SystemSettingUI.h"

namespace {

// Binds a list of option rows and a set of dropdowns to the static settings. Awake clones one row
// per key and files it in m_List; a click comes back through OnSelectItem, which finds the row by
// its object's name, changes the setting and redraws the row from IsOn. A dropdown first gets its
// texts, then the stored setting is turned into an index, and after that a listener writes each
// pick back. That order matters, because the lane dropdown finds its index by reading its own
// texts.
struct Paths {
    static constexpr const char* ItemTemp = "Rows/item";
    static constexpr const char* Skin = "Options/Skin/Dropdown";
    static constexpr const char* LaneNumber = "Options/LaneNumber/Dropdown";
    static constexpr const char* GameViewMode = "Options/GameViewMode/Dropdown";
    static constexpr const char* GameStyle = "Options/GameStyle/Dropdown";
    static constexpr const char* GameDifficulty = "Options/GameDifficulty/Dropdown";
    static constexpr const char* DeviceNumber = "Options/DeviceNumber/Dropdown";
    // Each option's label: "Options/<name>/Label".
    static constexpr const char* Options = "Options/";
    static constexpr const char* Label = "/Label";
    static constexpr const char* SkinLabel = "Options/Skin/Label";
};

// The plain on/off rows: the key and its field.
struct BoolRow {
    const char* key;
    bool* field;
};

// Options that are a bare flag, where on means true. Each key must be spelled as in Options(); a
// key found neither here nor in the special cases of IsOn and OnSelectItem gives a row that shows
// off and ignores clicks.
const BoolRow kBoolRows[] = {
    {"HideBG", &LocalConfig::isNoBG},
    {"TouchMode", &LocalConfig::bTouch},
    {"ShowPointer", &LocalConfig::isPointer},
    {"Show3D", &LocalConfig::b3D},
    {"AutoPlay", &LocalConfig::bAutoPlay},
    {"SkipEmptyBar", &LocalConfig::isSkipEmptyBar},
    {"Photobomb", &LocalConfig::isPhotobomb},
    {"UseHostSpeed", &LocalConfig::isUseHostSpeed},
    {"UsePadCtrl", &LocalConfig::isPadCtrl},
    {"Group_CY_RD", &LocalConfig::isCombineCY2LC},
    {"StrictHH", &LocalConfig::isStrictHH},
    {"WaitUserInput", &LocalConfig::isWaitUserInput},
    {"ShowBarLine", &LocalConfig::isShowBarLine},
    {"ShowLaneLine", &LocalConfig::isShowLaneLine},
    {"ShowBgMask", &LocalConfig::isShowBgMask},
    {"ShowMissNote", &LocalConfig::isShowMissNote},
};

// Null for a key outside the table, which callers use to tell plain flags from the rest.
bool* BoolField(const std::string& key) {
    for (const auto& row : kBoolRows) {
        if (key == row.key) return row.field;
    }
    return nullptr;
}

engine::Dropdown* DropdownAt(engine::GameObject& root, const char* path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<engine::Dropdown>() : nullptr;
}

// Each text must start with its lane count as a single digit, in both languages: SelectDropdowns
// reads the first character, so "5 Tracks" and "5 轨" both give 5.
std::vector<std::string> LaneTexts(bool english) {
    if (english) return {"8 Tracks", "5 Tracks", "3 Tracks"};
    return {"8 轨", "5 轨", "3 轨"};
}
// The position is the stored value, so both languages need the same order, and an added entry also
// needs the limit in SelectDropdowns raised. The style and difficulty lists work the same way.
std::vector<std::string> ViewModeTexts(bool english) {
    if (english) return {"Game mode", "Mixed mode", "Staff mode"};
    return {"游戏模式", "混合模式", "五线谱模式"};
}
std::vector<std::string> StyleTexts(bool english) {
    if (english) return {"Style 1", "Style 2"};
    return {"风格 1", "风格 2"};
}
std::vector<std::string> DifficultyTexts(bool english) {
    if (english) return {"Close", "Easy", "Hard"};
    return {"关闭", "简单", "困难"};
}
const std::vector<std::string> kDeviceTexts = {"1", "2", "3"};

void Refill(engine::Dropdown* d, const std::vector<std::string>& texts) {
    if (!d) return;
    d->ClearOptions();
    d->AddOptions(texts);
}

}  // namespace

const ui::Needs& GeneralSettingUI::LayoutNeeds() {
    static const ui::Needs needs = [] {
        ui::Needs n = ui::Under(Paths::ItemTemp, GeneralSettingItem::LayoutNeeds());
        for (const char* dropdown : {Paths::Skin, Paths::LaneNumber, Paths::GameViewMode, Paths::GameStyle,
                                     Paths::GameDifficulty, Paths::DeviceNumber}) {
            n.push_back({dropdown, "Dropdown"});
        }
        n.push_back({Paths::SkinLabel, "Text"});
        return n;
    }();
    return needs;
}

// Awake creates the rows in this order. A key serves as the row object's name, its key in m_List
// and the language key of its title, so it must be unique.
const std::vector<std::string>& GeneralSettingUI::Options() {
    static const std::vector<std::string> options = {
        "Language",   "HideBG",        "TouchMode",    "ShowPointer",
        "Show3D",     "AutoPlay",      "SkipEmptyBar", "DisableBuiltInSound",
        "Photobomb",  "UseHostSpeed",  "UsePadCtrl",   "Group_CY_RD",
        "StrictHH",   "WaitUserInput", "ShowBarLine",  "ShowLaneLine",
        "ShowBgMask", "ShowMissNote",  "vSync",        "ShowLog"};
    return options;
}

// Awake fills m_Instance during creation; if the panel does not come up, the result is null.
GeneralSettingUI* GeneralSettingUI::Instance() {
    if (!m_Instance) CreatePanel<GeneralSettingUI>(kLayout);
    return m_Instance;
}

bool GeneralSettingUI::English() { return ui::IsEnglish(); }

// The one place that turns a key into the shown state. The named cases come first because their
// settings are not plain flags: "Language" is on for English, and "DisableBuiltInSound" is on
// while bMute is false.
bool GeneralSettingUI::IsOn(const std::string& key) {
    if (key == "Language") return English();
    if (key == "DisableBuiltInSound") return !LocalConfig::bMute;
    // Any value other than 1 shows as off, matching the flip in OnSelectItem.
    if (key == "vSync") return LocalConfig::vSync == 1;
    if (key == "ShowLog") return ScreenLog::isShowScreenLog.load();
    const bool* field = BoolField(key);
    return field && *field;
}

// Finds the parts, builds the rows, then fills and selects the dropdowns. The last two calls add
// change listeners, so they belong here and not in Refresh, which runs again on each Show.
void GeneralSettingUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_ItemTemp = root.Find(Paths::ItemTemp);
    m_Skin = DropdownAt(root, Paths::Skin);
    m_LaneNumber = DropdownAt(root, Paths::LaneNumber);
    m_GameViewMode = DropdownAt(root, Paths::GameViewMode);
    m_GameStyle = DropdownAt(root, Paths::GameStyle);
    m_GameDifficulty = DropdownAt(root, Paths::GameDifficulty);
    m_DeviceNumber = DropdownAt(root, Paths::DeviceNumber);
    // "Skin" becomes the path "Options/Skin/Label" with the language key "SkinLabel".
    for (const char* key :
         {"Skin", "LaneNumber", "GameViewMode", "GameStyle", "GameDifficulty", "DeviceNumber"})
        ui::SetLanguageKey(root.Find(Paths::Options + std::string(key) + Paths::Label),
                           std::string(key) + "Label");

    // The dropdown's parent is hidden, not the dropdown alone, so its label disappears with it.
    if (!Edition::Of(UserData::channel).HasSkinChoice() && m_Skin && m_Skin->gameObject().parent())
        m_Skin->gameObject().parent()->SetActive(false);

    m_List.clear();
    if (m_ItemTemp) {
        auto& rt = runtime();
        for (const std::string& key : Options()) {
            engine::GameObject& row = rt.Instantiate(*m_ItemTemp, m_ItemTemp->parent());
            row.transform().SetLocalPosition({0, 0, 0});
            row.transform().SetLocalScale({1, 1, 1});
            row.SetName(key);
            auto& item = row.AddComponent<GeneralSettingItem>();
            item.Init(this);
            if (item.m_Title) ui::SetLanguageKey(&item.m_Title->gameObject(), key);
            m_List[key] = &item;
        }
        // Hidden only after the loop: the clones are made from the active template and are not
        // switched on one by one.
        m_ItemTemp->SetActive(false);
    }
    // Must precede SelectDropdowns: it puts in the texts among which the stored lane count is
    // searched.
    Refresh();
    FillSkins();
    SelectDropdowns();
}

void GeneralSettingUI::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// Lists the default entry followed by the subfolders of the skin folder, and selects the stored
// skin. With folders "B" and "A" the list is default, A, B, and a stored "B" selects index 2. A
// missing folder leaves just the default.
void GeneralSettingUI::FillSkins() {
    if (!m_Skin) return;
    try {
        m_Skin->ClearOptions();
        std::vector<std::string> items{English() ? "Default" : "默认"};
        const std::filesystem::path folder = AppConst::SkinPath();
        if (std::filesystem::exists(folder)) {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.is_directory()) names.push_back(entry.path().filename().string());
            }
            // Directory iteration has no specified order, so names are sorted; the default is kept
            // out of the sort to stay first.
            std::sort(names.begin(), names.end());
            items.insert(items.end(), names.begin(), names.end());
        }
        m_Skin->AddOptions(items);
        const auto found = std::find(items.begin(), items.end(), LocalConfig::skin);
        // A stored skin that is no longer in the list is replaced by the first entry, so setting
        // and display agree.
        if (found == items.end()) {
            m_Skin->SetValueWithoutNotify(0);
            LocalConfig::skin = items[0];
        } else {
            m_Skin->SetValueWithoutNotify(static_cast<int>(found - items.begin()));
        }
        m_Skin->onValueChanged.AddListener([this](int index) {
            const auto& options = m_Skin->options();
            // The option's text is stored, not its index, so adding or removing folders does not
            // shift the choice.
            if (index >= 0 && index < static_cast<int>(options.size())) LocalConfig::skin = options[index];
        });
    } catch (const std::exception& e) {
        // Filesystem errors end up here. The list was cleared before the folder was read, so if
        // reading fails the dropdown stays empty, has no listener, and the stored skin is
        // untouched.
        AppServices::Screens().MessageBoxShow(kSkinListFailed, e.what(), MessageBoxType::Done, nullptr,
                                              nullptr, 30);
    }
}

// Turns each stored setting into a dropdown index, then adds the listener that writes picks back.
// Run it once, after the texts are in place; a second run would add every listener again.
void GeneralSettingUI::SelectDropdowns() {
    if (m_LaneNumber) {
        const auto& options = m_LaneNumber->options();
        int index = -1;
        for (size_t i = 0; i < options.size(); ++i) {
            // Compares the leading digit: with 5 stored, "5 Tracks" matches and index becomes 1.
            if (!options[i].empty() && options[i][0] - '0' == LocalConfig::laneNumber)
                index = static_cast<int>(i);
        }
        // No text has the stored count: fall back to the first entry, which is the 8-lane one, and
        // store 8 to match.
        if (index < 0) {
            index = 0;
            LocalConfig::laneNumber = 8;
        }
        m_LaneNumber->SetValueWithoutNotify(index);
        m_LaneNumber->onValueChanged.AddListener([this](int i) {
            const auto& texts = m_LaneNumber->options();
            if (i >= 0 && i < static_cast<int>(texts.size()) && !texts[i].empty())
                LocalConfig::laneNumber = texts[i][0] - '0';
        });
    }
    if (m_GameViewMode) {
        // The setting is the index itself, 0 to 2; 3 or more goes back to 0 before it is shown.
        if (LocalConfig::gameViewMode >= 3) LocalConfig::gameViewMode = 0;
        m_GameViewMode->SetValueWithoutNotify(std::max(0, LocalConfig::gameViewMode));
        m_GameViewMode->onValueChanged.AddListener([](int i) { LocalConfig::gameViewMode = i; });
    }
    if (m_GameStyle) {
        if (LocalConfig::gameStyle >= 2) LocalConfig::gameStyle = 0;
        m_GameStyle->SetValueWithoutNotify(std::max(0, LocalConfig::gameStyle));
        m_GameStyle->onValueChanged.AddListener([](int i) { LocalConfig::gameStyle = i; });
    }
    if (m_GameDifficulty) {
        if (LocalConfig::gameDifficulty >= 3 || LocalConfig::gameDifficulty < 0)
            LocalConfig::gameDifficulty = 0;
        m_GameDifficulty->SetValueWithoutNotify(LocalConfig::gameDifficulty);
        m_GameDifficulty->onValueChanged.AddListener([](int i) { LocalConfig::gameDifficulty = i; });
    }
    if (m_DeviceNumber) {
        // The setting counts from 1 and the dropdown from 0: a stored 3 selects index 2, and
        // picking index 0 stores 1. Anything outside 1 to 3 becomes 1.
        if (LocalConfig::deviceNumber - 1 < 0 || LocalConfig::deviceNumber - 1 >= 3)
            LocalConfig::deviceNumber = 1;
        m_DeviceNumber->SetValueWithoutNotify(LocalConfig::deviceNumber - 1);
        m_DeviceNumber->onValueChanged.AddListener([](int i) { LocalConfig::deviceNumber = i + 1; });
    }
}

// Runs on every Refresh, since the texts depend on the language. The skin list is not among them;
// FillSkins builds it once.
void GeneralSettingUI::FillDropdownTexts() {
    const bool english = English();
    Refill(m_LaneNumber, LaneTexts(english));
    Refill(m_GameViewMode, ViewModeTexts(english));
    Refill(m_GameStyle, StyleTexts(english));
    Refill(m_GameDifficulty, DifficultyTexts(english));
    Refill(m_DeviceNumber, kDeviceTexts);
}

void GeneralSettingUI::Refresh() {
    for (auto& [key, item] : m_List) SetItemState(IsOn(key), *item);
    FillDropdownTexts();
}

void GeneralSettingUI::SetItemState(bool on, GeneralSettingItem& item) {
    if (item.m_OnOff) ui::SetLanguageKey(&item.m_OnOff->gameObject(), on ? "On" : "Off");
    if (item.m_Selected) item.m_Selected->SetActive(on);
}

// Refreshed before it appears, so that settings or a language changed while it was hidden show
// correctly.
void GeneralSettingUI::Show() {
    Refresh();
    BaseUI::Show();
}

// Ignores null and names that are not in m_List. The special keys are tested before the flag
// table, as each has its own way to change or an extra step to take.
void GeneralSettingUI::OnSelectItem(engine::GameObject* go) {
    if (!go) return;
    const std::string key = go->name();
    const auto found = m_List.find(key);
    if (found == m_List.end()) return;
    GeneralSettingItem& item = *found->second;
    if (key == "Language") {
        ui::FlipLanguage();
        // An installed hook takes the place of the network request; the two are never both made.
        if (requestPackageTree) {
            requestPackageTree();
        } else {
            Network::GetSongPackageInfo();
        }
    } else if (key == "DisableBuiltInSound") {
        LocalConfig::bMute = !LocalConfig::bMute;
    } else if (key == "vSync") {
        // Written as a test against 1, so any other stored value turns on. The new count goes to
        // the loop straight away, without a restart.
        LocalConfig::vSync = LocalConfig::vSync != 1 ? 1 : 0;
        runtime().Loop().SetVSyncCount(LocalConfig::vSync);
    } else if (key == "ShowLog") {
        ScreenLog::isShowScreenLog = !ScreenLog::isShowScreenLog.load();
    } else if (bool* field = BoolField(key)) {
        *field = !*field;
    } else {
        return;
    }
    // The state is read back from the setting, so the row shows what is really stored.
    SetItemState(IsOn(key), item);
}

void GeneralSettingUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    using engine::KeyCodes;
    // Both keys close the whole settings screen: this tab first, then its host.
    if (evt.Note == KeyCodes::Escape || evt.Note == KeyCodes::F1) {
        Hide();
        if (auto* host = SystemSettingUI::Instance()) host->Hide();
    } else if (evt.Note == KeyCodes::F2) {
        ui::FlipLanguage();
        // The language changed without a row click, so every row and the dropdown texts are
        // redrawn.
        Refresh();
    }
}
