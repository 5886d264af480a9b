// The settings host: tabs, the four panels and the save on close.
#include "ui/settings/SystemSettingUI.h"

#include "core/Common.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "ui/framework/UIText.h"
#include "ui/settings/DelayTestUI.h"
#include "ui/settings/GeneralSettingUI.h"
#include "ui/settings/PadSettingUI.h"
#include "ui/settings/ToneSettingUI.h"

namespace {

// Every path the host looks up in its layout.
struct Paths {
    static constexpr const char* TabTemplate = "BG/Top/0";
    static constexpr const char* Down = "BG/Down";
    static constexpr const char* Close = "BG/Close";
    static constexpr const char* TabText = "Text";
    static constexpr const char* TabChoose = "Choose";
};

// This index must match both the tab's position in m_ToggleText[0] and case 3 of OnTab. The tab is
// still built, so the indices of m_Toggles keep running from 0 without a gap.
constexpr int kToneTab = 3;

}  // namespace

const ui::Needs& SystemSettingUI::LayoutNeeds() {
    static const ui::Needs needs = [] {
        ui::Needs n = {
            {Paths::TabTemplate, "Toggle"}, {Paths::Down, "RectTransform"}, {Paths::Close, "Button"}};
        ui::Append(n, ui::Under(Paths::TabTemplate, {{Paths::TabChoose, ""}, {Paths::TabText, "Text"}}));
        return n;
    }();
    return needs;
}

// A tab without a highlight, toggle or label leaves that pointer null, and the other methods test
// for it. Init comes last because it writes through the pointers set here.
SystemSettingUI::TopToggle::TopToggle(engine::GameObject& tab, const std::string& text, int index) {
    gameobject = &tab;
    toggle = tab.GetComponent<engine::Toggle>();
    Background = tab.Find(Paths::TabChoose);
    engine::GameObject* label = tab.Find(Paths::TabText);
    Label = label ? label->GetComponent<engine::Text>() : nullptr;
    ItemID = index;
    Init(text, index);
}

// Tab 0 starts switched on. Its highlight is set by hand because Awake adds the listeners only
// after all tabs are built, so this switch does not reach OnTab.
void SystemSettingUI::TopToggle::Init(const std::string& text, int index) {
    gameobject->SetActive(true);
    if (Label) Label->SetText(text);
    tagindex = index;
    if (index == 0) {
        if (Background) Background->SetActive(true);
        if (toggle) toggle->SetIsOn(true);
    }
}

void SystemSettingUI::TopToggle::RefreshSetPanel(bool ison) {
    if (Background) Background->SetActive(ison);
}

// The pointer is set by Awake, not from the result of CreatePanel, so this returns null when no
// Awake has run by then.
SystemSettingUI* SystemSettingUI::Instance() {
    if (!m_Instance) CreatePanel<SystemSettingUI>(kLayout);
    return m_Instance;
}

void SystemSettingUI::Awake() {
    BaseUI::Awake();
    // Set before the panels are created below, so a call to Instance() during their set-up finds
    // this host instead of creating a second one.
    m_Instance = this;
    auto& root = gameObject();

    if (engine::GameObject* tmpl = root.Find(Paths::TabTemplate)) {
        // The template only serves for copying and stays hidden; Init activates each copy.
        tmpl->SetActive(false);
        auto& rt = runtime();
        for (size_t i = 0; i < m_ToggleText[0].size(); ++i) {
            engine::GameObject& tab = rt.Instantiate(*tmpl, tmpl->parent());
            tab.SetName(std::to_string(i + 1));
            m_Toggles.emplace_back(tab, m_ToggleText[0][i], static_cast<int>(i));
            // The initial label stands until the key's text in the current language replaces it.
            ui::SetLanguageKey(tab.Find(Paths::TabText), m_Language[i]);
            // Has to follow emplace_back, whose constructor runs Init and activates the tab.
            if (i == kToneTab) tab.SetActive(false);
        }
    }
    // The listeners capture the index, not the address of a TopToggle, because the elements of a
    // vector move when it grows.
    for (size_t i = 0; i < m_Toggles.size(); ++i) {
        if (auto* t = m_Toggles[i].toggle) {
            const int index = static_cast<int>(i);
            t->onValueChanged.AddListener([this, index](bool ison) { OnTab(index, ison); });
        }
    }

    delaySetPanel = DelayTestUI::Instance();
    generalSetPanel = GeneralSettingUI::Instance();
    padSetPanel = PadSettingUI::Instance();
    toneSetPanel = ToneSettingUI::Instance();
    HangPanel(delaySetPanel);
    HangPanel(generalSetPanel);
    HangPanel(padSetPanel);
    HangPanel(toneSetPanel);

    if (engine::GameObject* close = root.Find(Paths::Close)) {
        m_ButClose = close->GetComponent<engine::Button>();
        if (m_ButClose) m_ButClose->onClick.AddListener([this] { Hide(); });
    }
}

void SystemSettingUI::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// Moves a panel under Down, fits it there and leaves it inactive until one of the switch methods
// shows it. The move comes first because the stretch refers to the parent. If Down is missing, the
// panel keeps its old parent but is still hidden.
void SystemSettingUI::HangPanel(BaseUI* panel) {
    if (!panel) return;
    engine::GameObject* down = gameObject().Find(Paths::Down);
    engine::GameObject& object = panel->gameObject();
    if (down) object.SetParent(down);
    if (auto* rect = object.GetComponent<engine::RectTransform>()) {
        rect->StretchToParent();
        rect->anchoredPosition = {0, 0};
    }
    object.transform().SetLocalScale({1, 1, 1});
    object.SetActive(false);
}

// Highlight and focus follow the toggle even while the host is inactive, but a panel is switched
// only while it is active. A tab going off just loses its highlight: the tab going on does the
// hiding and showing, so index 2 going on ends in SwitchTimePanel.
void SystemSettingUI::OnTab(int index, bool ison) {
    if (index < 0 || index >= static_cast<int>(m_Toggles.size())) return;
    m_Toggles[index].RefreshSetPanel(ison);
    if (ison) m_Focus = m_Toggles[index].toggle;
    if (!ison || !gameObject().activeInHierarchy()) return;
    switch (index) {
        case 0:
            SwitchGeneralPanel();
            break;
        case 1:
            SwitchSetPanel();
            break;
        case 2:
            SwitchTimePanel();
            break;
        case 3:
            SwitchTonePanel();
            break;
        default:
            break;
    }
}

void SystemSettingUI::Show() {
    BaseUI::Show();
    if (!m_Toggles.empty() && m_Toggles[0].toggle) m_Toggles[0].toggle->SetIsOn(true);
    // Activates the object directly, whether or not the toggle above led to OnTab. This is not the
    // panel's own Show(), which runs through SwitchGeneralPanel.
    if (generalSetPanel) generalSetPanel->gameObject().SetActive(true);
}

void SystemSettingUI::Hide() {
    if (generalSetPanel) generalSetPanel->Hide();
    if (toneSetPanel) toneSetPanel->Hide();
    if (delaySetPanel) delaySetPanel->Hide();
    if (padSetPanel) padSetPanel->Hide();
    BaseUI::Hide();
    // Saving comes last, so that anything a panel still changes while hiding is written too.
    Common::SaveLocalConfig();
    Common::SaveKeyConfig();
}

namespace {

// Null entries are skipped, so a switch still works when a panel could not be created. Each switch
// method hides the other three panels before it shows its own.
void HideAll(std::initializer_list<BaseUI*> panels) {
    for (BaseUI* p : panels) {
        if (p) p->Hide();
    }
}

}  // namespace

void SystemSettingUI::SwitchGeneralPanel() {
    HideAll({toneSetPanel, delaySetPanel, padSetPanel});
    if (generalSetPanel) generalSetPanel->Show();
}

void SystemSettingUI::SwitchSetPanel() {
    HideAll({generalSetPanel, toneSetPanel, delaySetPanel});
    if (padSetPanel) padSetPanel->Show();
}

// "Time" is the latency test here: the panel shown is delaySetPanel.
void SystemSettingUI::SwitchTimePanel() {
    HideAll({generalSetPanel, padSetPanel, toneSetPanel});
    if (delaySetPanel) delaySetPanel->Show();
}

void SystemSettingUI::SwitchTonePanel() {
    HideAll({generalSetPanel, delaySetPanel, padSetPanel});
    if (toneSetPanel) toneSetPanel->Show();
}

void SystemSettingUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    if (evt.Note == engine::KeyCodes::Escape) Hide();
}
