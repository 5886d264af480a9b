// The first-use device choice.
#include "ui/settings/DeviceChangeUI.h"

#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/canvas/Button.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "ui/framework/DialogPads.h"
#include "ui/framework/UIText.h"

namespace {

// A prefix: the numbers 1 to 3 are appended to reach the three buttons.
constexpr const char* kButtonPath = "BG/Button";
constexpr const char* kTitle = "BG/Title";
constexpr float kRaisedScale = 1.2f;
constexpr float kScaleSeconds = 0.2f;

// The button field must equal the name of the button's object in the layout, because a confirming
// press looks the preset up by that name.
struct Preset {
    const char* button;
    int laneNumber;
    bool b3D, bMute, bTouch;
    int midiOffset;
};

constexpr Preset kPresets[] = {
    {"Button1", 8, false, true, false, 140},
    {"Button2", 5, true, false, true, 0},
    {"Button3", 5, false, true, false, 140},
};

}  // namespace

const ui::Needs& DeviceChangeUI::LayoutNeeds() {
    static const ui::Needs needs = [] {
        ui::Needs n = {{kTitle, "Text"}};
        for (int i = 1; i <= 3; ++i) n.push_back({kButtonPath + std::to_string(i), "Button"});
        return n;
    }();
    return needs;
}

DeviceChangeUI* DeviceChangeUI::Instance() {
    if (!m_Instance) CreatePanel<DeviceChangeUI>(kLayout);
    return m_Instance;
}

// Reads m_Instance directly, so asking never creates the panel.
bool DeviceChangeUI::IsActive() { return m_Instance && m_Instance->gameObject().activeInHierarchy(); }

void DeviceChangeUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    ui::SetLanguageKey(gameObject().Find(kTitle), "DeviceChangeTitle");
    ui::SetLanguageKey(gameObject().Find("BG/Desc"), "DeviceChangeDesc");
    for (int i = 1; i <= 3; ++i)
        ui::SetLanguageKey(gameObject().Find(kButtonPath + std::to_string(i) + "/Text"),
                           "DeviceChange" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) {
        // The button is captured by pointer and handed to OnButton1, so one handler serves all
        // three; a missing button is skipped.
        engine::GameObject* button = gameObject().Find(kButtonPath + std::to_string(i));
        auto* b = button ? button->GetComponent<engine::Button>() : nullptr;
        if (b) b->onClick.AddListener([this, button] { OnButton1(button); });
    }
    BuildKeyActions();
}

void DeviceChangeUI::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// Assigns the settings in memory and nothing more; closing the panel and setting the preference
// are left to Hide.
void DeviceChangeUI::ApplyPreset(const std::string& buttonName) {
    for (const Preset& p : kPresets) {
        if (buttonName != p.button) continue;
        LocalConfig::laneNumber = p.laneNumber;
        LocalConfig::b3D = p.b3D;
        LocalConfig::bMute = p.bMute;
        LocalConfig::bTouch = p.bTouch;
        LocalConfig::midiOffset = p.midiOffset;
        engine::Log::Info(engine::FormatText("Device chosen: {0} lanes{1}", p.laneNumber,
                                             p.bTouch ? ", touch screen" : ""));
    }
}

// Clicks, keys and pads all end here. The first press on a button raises it and lowers the one
// raised before; pressing the raised one again applies its preset and closes.
void DeviceChangeUI::OnButton1(engine::GameObject* button) {
    // Press hands on the result of Find, which is null if the layout lacks that button.
    if (!button) return;
    if (m_Selected && m_Selected == button) {
        ApplyPreset(button->name());
        Hide();
        return;
    }
    if (m_Selected) engine::Tween::Scale(m_Selected->transform(), {1, 1, 1}, kScaleSeconds);
    m_Selected = button;
    engine::Tween::Scale(button->transform(), {kRaisedScale, kRaisedScale, kRaisedScale}, kScaleSeconds);
}

// Gives keys and pads the same two-step behaviour as a click.
void DeviceChangeUI::Press(int n) { OnButton1(gameObject().Find(kButtonPath + std::to_string(n))); }

// Wraps around for steps of one: from 3 to the right gives 4 and so 1, from 1 to the left gives 0
// and so 3. The new button is pressed at once, which raises it if it was not raised already.
void DeviceChangeUI::OnSelect(int dir) {
    int n = m_CurSelected + dir;
    if (n >= 4) n = 1;
    if (n <= 0) n = 3;
    m_CurSelected = n;
    Press(n);
}

// The preference is set however the panel closes, by a confirmed choice or by Escape.
void DeviceChangeUI::Hide() {
    runtime().Prefs().SetInt(kPreference, 1);
    BaseUI::Hide();
}

void DeviceChangeUI::BuildKeyActions() {
    using engine::KeyCodes;
    ui::KeyActions& a = m_KeyActions;
    // m_CurSelected starts at 1 with nothing raised, so on a fresh panel the first Return raises
    // the first button and the second confirms it.
    a.Keys({KeyCodes::Return, KeyCodes::JoystickButton0}, [this] { Press(m_CurSelected); });
    a.Key(KeyCodes::Escape, [this] {
        // Applied directly, without the raising step, so leaving by Escape still gives a complete
        // set of settings.
        ApplyPreset("Button1");
        Hide();
    });
    a.Key(KeyCodes::RightArrow, [this] { OnSelect(1); });
    a.Key(KeyCodes::LeftArrow, [this] { OnSelect(-1); });
    ui::ConfirmPad(a, [this] { Press(m_CurSelected); });
    a.Pad(EPad::HT, [this] { OnSelect(-1); }).Hint("HintLeft");
    a.Pad(EPad::FT, [this] { OnSelect(1); }).Hint("HintRight");
}

void DeviceChangeUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    m_KeyActions.HandleKey(evt);
}

void DeviceChangeUI::OnPadEventUI(EInputDevice type, int /*deviceID*/, STInputEvent evt) {
    // Pads act only when they come from a MIDI input; pad events of other devices are ignored.
    if (type == EInputDevice::MidiIn) m_KeyActions.HandlePad(evt);
}
