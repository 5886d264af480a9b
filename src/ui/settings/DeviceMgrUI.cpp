// The device manager: rows, the scan, auto-connect and greying.
#include "ui/settings/DeviceMgrUI.h"

#include "core/AppServices.h"
#include "core/Common.h"
#include "core/Language.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextFormat.h"
#include "input/InputManager.h"
#include "input/Input_Bluetooth.h"
#include "input/Input_Desktop_Midi.h"
#include "ui/framework/DialogPads.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"
#include "ui/settings/DeviceMgrItem.h"

using ui::Part;

namespace {

// Every path the screen looks up in its layout.
struct Paths {
    static constexpr const char* ItemTemp = "BG/List/Viewport/Content/Item";
    static constexpr const char* Close = "BG/Close";
    static constexpr const char* Mask = "Mask";
    static constexpr const char* Scan = "BG/Scan";
    static constexpr const char* ScanText = "BG/Scan/Text";
    static constexpr const char* ScanState = "BG/ScanState";
    static constexpr const char* ScanAnim = "BG/ScanAnim";
    // Inside a row.
    static constexpr const char* Title = "Title";
    static constexpr const char* Desc = "Desc";
};

}  // namespace

const ui::Needs& DeviceMgrUI::LayoutNeeds() {
    // Built once, on the first call. AddListItem looks up Title and Desc by itself, so they are
    // listed here beside the row's own needs; ScanAnim names no component because only its object
    // is switched on and off.
    static const ui::Needs needs = [] {
        ui::Needs n = {{Paths::Close, "Button"},  {Paths::Mask, "Button"},    {Paths::Scan, "Button"},
                       {Paths::ScanText, "Text"}, {Paths::ScanState, "Text"}, {Paths::ScanAnim, ""}};
        ui::Append(n, ui::Under(Paths::ItemTemp, {{Paths::Title, "Text"}, {Paths::Desc, "Text"}}));
        ui::Append(n, ui::Under(Paths::ItemTemp, DeviceMgrItem::LayoutNeeds()));
        return n;
    }();
    return needs;
}

// Awake sets m_Instance while the panel is being created, so the second test covers a panel that
// did not come up, and the caller can then get null.
DeviceMgrUI* DeviceMgrUI::Instance() {
    if (!m_Instance) {
        CreatePanel<DeviceMgrUI>(kLayout);
        if (m_Instance) m_Instance->gameObject().SetActive(false);
    }
    return m_Instance;
}

// Seconds on the runtime's real-time clock, or 0 when there is no current runtime. Row timers and
// the greying test both use it, so their difference is meaningful.
double DeviceMgrUI::Now() {
    auto* rt = engine::Runtime::TryCurrent();
    return rt ? rt->RealtimeSinceStartup() : 0;
}

void DeviceMgrUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_ItemTemp = root.Find(Paths::ItemTemp);
    // The template stays hidden; AddListItem switches each clone on after filling it.
    if (m_ItemTemp) m_ItemTemp->SetActive(false);
    m_CloseButton = Part<engine::Button>(root, Paths::Close);
    m_Mask = Part<engine::Button>(root, Paths::Mask);
    m_ScanButton = Part<engine::Button>(root, Paths::Scan);
    m_ScanButtonText = Part<engine::Text>(root, Paths::ScanText);
    m_ScanStateLabel = Part<engine::Text>(root, Paths::ScanState);
    m_ScanStateAnim = root.Find(Paths::ScanAnim);
    ui::SetLanguageKey(root.Find("BG/Title"), "DeviceMgrTitle");
    if (m_CloseButton) m_CloseButton->onClick.AddListener([this] { Hide(); });
    if (m_ScanButton) {
        m_ScanButton->onClick.AddListener([this] {
            // The input side's flag decides, not a copy kept here, so the button also stops a scan
            // that Show started.
            if (Input_Bluetooth::m_IsScanning) {
                Input_Bluetooth::StopSearchBLE();
            } else {
                Input_Bluetooth::SearchBLE();
            }
            Reflash();
        });
    }
    m_KeyActions.Key(engine::KeyCodes::Escape, [this] { Hide(); });
    ui::CancelPad(m_KeyActions, [this] { Hide(); });
}

void DeviceMgrUI::OnDestroy() {
    // Cleared only if it still points here: a panel that woke later has already put itself in
    // m_Instance.
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

void DeviceMgrUI::Show() {
    BaseUI::Show();
    if (!Input_Bluetooth::m_IsScanning) Input_Bluetooth::SearchBLE();
    Reflash();
}

void DeviceMgrUI::Reflash() {
    const bool scanning = Input_Bluetooth::m_IsScanning;
    if (m_ScanStateAnim) m_ScanStateAnim->SetActive(scanning);
    if (m_ScanStateLabel)
        m_ScanStateLabel->SetText(Language::Get(scanning ? "BleStateScanning" : "BleStateStopped"));
    if (m_ScanButtonText)
        m_ScanButtonText->SetText(Language::Get(scanning ? "ButtonBleScanStop" : "ButtonBleScanStart"));
    for (DeviceMgrItem* item : m_ItemList) {
        // Must come before the row's redraw, so that the row is drawn with the port's current
        // m_IsFailed.
        CheckDesktopPort(*item);
        item->Reflash();
    }
}

// Greys rows that have gone silent. With the limit at 5 s, a row last reported at 10.0 is still
// kept at 15.0 and greys on the first step after that. Connected rows are skipped whatever their
// timer says.
void DeviceMgrUI::FixedUpdate() {
    if (!gameObject().activeInHierarchy()) return;
    const double now = Now();
    for (DeviceMgrItem* item : m_ItemList) {
        if (item->m_IsConnected || now - item->m_ScanTimer <= kUnseenSeconds) continue;
        // Already grey: without this test the row would be redrawn on every step.
        if (!item->m_IsDiscoved) continue;
        item->m_IsDiscoved = false;
        item->Reflash();
    }
}

DeviceMgrItem* DeviceMgrUI::Find(const std::string& address) const {
    for (DeviceMgrItem* item : m_ItemList) {
        if (item->m_MidiDeviceAddress == address) return item;
    }
    return nullptr;
}

// Clones the template into a row and adds it to m_ItemList, without looking for duplicates:
// OnDiscoverDevice calls Find first. Returns null when the layout has no template. The shown texts
// go through PlainText, but the item keeps the raw name and address, because Find and the
// Bluetooth calls need the exact address.
DeviceMgrItem* DeviceMgrUI::AddListItem(const std::string& address, const std::string& deviceName) {
    if (!m_ItemTemp) return nullptr;
    engine::GameObject& row = runtime().Instantiate(*m_ItemTemp, m_ItemTemp->parent());
    row.transform().SetLocalPosition({0, 0, 0});
    row.transform().SetLocalScale({1, 1, 1});
    if (auto* title = Part<engine::Text>(row, Paths::Title))
        title->SetText(DeviceMgrItem::PlainText(deviceName));
    if (auto* desc = Part<engine::Text>(row, Paths::Desc)) desc->SetText(DeviceMgrItem::PlainText(address));
    // The name is the row's index, taken before the push: the first row is "0".
    row.SetName(std::to_string(m_ItemList.size()));
    row.SetActive(true);
    auto& item = row.AddComponent<DeviceMgrItem>();
    // Has to run before the fade and the click wiring below, which use the parts it finds.
    item.Init(this);
    item.m_MidiDeviceName = deviceName;
    item.m_MidiDeviceAddress = address;
    item.m_ScanTimer = Now();
    item.Fade(1);
    if (item.m_Button) {
        DeviceMgrItem* self = &item;
        item.m_Button->onClick.AddListener([this, self] {
            // State and address are read at the click, so one listener serves both connecting and
            // disconnecting.
            if (self->m_IsConnected) {
                DisconnectBLE(self->m_MidiDeviceAddress);
            } else {
                ConnectBLE(self->m_MidiDeviceAddress);
            }
        });
    }
    if (item.m_ButtonText) item.m_ButtonText->SetText(Language::Get("ButtonConnect"));
    m_ItemList.push_back(&item);
    return &item;
}

// Entry point for each report of a device, new or repeated. A new Bluetooth kit gets a row and is
// connected at once; a new port gets a row without a button. A repeated report renews the timer,
// which also brings a greyed row back.
void DeviceMgrUI::OnDiscoverDevice(bool isBluetooth, const std::string& address,
                                   const std::string& deviceName) {
    DeviceMgrItem* item = Find(address);
    if (!item) {
        item = AddListItem(address, deviceName);
        if (!item) return;
        if (!isBluetooth) {
            if (item->m_Button) item->m_Button->gameObject().SetActive(false);
            CheckDesktopPort(*item);
            item->Reflash();
            return;
        }
        // No look at m_IsAutoConnect is needed: it starts true on a new row. ConnectBLE also
        // redraws the row.
        ConnectBLE(address);
        return;
    }
    item->m_ScanTimer = Now();
    item->m_IsDiscoved = true;
    CheckDesktopPort(*item);
    item->Reflash();
    // False once the user has disconnected the kit, so that its next report does not connect it
    // again.
    if (item->m_IsAutoConnect && isBluetooth) ConnectBLE(address);
}

// Needs an existing row; an unknown address is ignored. From here until the platform answers,
// m_IsConnected means "asked for", and OnDeviceFailToConnect takes it back.
void DeviceMgrUI::ConnectBLE(const std::string& address) {
    DeviceMgrItem* item = Find(address);
    if (!item) return;
    if (!item->m_IsConnected) Input_Bluetooth::ConnectBLE(address);
    // Marked at once, before the platform confirms: a second report does not ask again.
    item->m_IsConnected = true;
    item->Reflash();
}

// Leaves m_IsConnected alone: the row changes when OnDeviceDisconnect reports the result.
// Auto-connect goes off before the request, so a report arriving in between cannot reconnect the
// kit.
void DeviceMgrUI::DisconnectBLE(const std::string& address) {
    if (DeviceMgrItem* item = Find(address)) item->m_IsAutoConnect = false;
    Input_Bluetooth::DisconnectBLE(address);
}

// Makes the device the current one by its raw name and clears an earlier failure. The count is
// sent out even when no row has this address.
void DeviceMgrUI::OnDeviceConnected(const std::string& address) {
    if (DeviceMgrItem* item = Find(address)) {
        Common::AutoSetDevice(item->m_MidiDeviceName);
        InputManager::m_DeviceName = item->m_MidiDeviceName;
        item->m_IsConnected = true;
        item->m_IsFailed = false;
        item->Reflash();
    }
    ReflashDeviceNum();
}

void DeviceMgrUI::OnDeviceDisconnect(const std::string& address) {
    if (DeviceMgrItem* item = Find(address)) {
        item->m_IsConnected = false;
        item->Reflash();
    }
    ReflashDeviceNum();
}

void DeviceMgrUI::OnDeviceFailToConnect(const std::string& address, const std::string& reason) {
    // Undoes the early mark made by ConnectBLE, so a later report may try again if auto-connect is
    // still on.
    OnDeviceDisconnect(address);
    if (reason.empty()) return;
    // The reason comes from the platform: an argument of the language text, never its format.
    AppServices::Screens().MessageBoxShow(
        Language::Get("BleFailedTitle"),
        engine::FormatText(Language::Get("BleFailedFeedback"), DeviceMgrItem::PlainText(reason)),
        MessageBoxType::Done, nullptr, nullptr, 30);
}

// Counts marked rows, including kits whose connection has been asked for but not yet confirmed.
int DeviceMgrUI::GetConnectedCount() const {
    int n = 0;
    for (const DeviceMgrItem* item : m_ItemList) n += item->m_IsConnected ? 1 : 0;
    return n;
}

void DeviceMgrUI::ReflashDeviceNum() const {
    // Calling an empty std::function throws, and reports can arrive before the hook is installed.
    if (reflashDeviceNum) reflashDeviceNum(GetConnectedCount());
}

// Searches the ports of every desktop MIDI input for the row's address and copies whether the
// first match is in the Error state. With no match m_IsFailed keeps its value, so Bluetooth rows
// pass through unchanged.
void DeviceMgrUI::CheckDesktopPort(DeviceMgrItem& item) const {
    auto* input = InputManager::Instance();
    if (!input) return;
    for (Input_Base* device : input->Devices()) {
        auto* desktop = dynamic_cast<Input_Desktop_Midi*>(device);
        if (!desktop) continue;
        for (const auto& port : desktop->DeviceList()) {
            if (Input_Desktop_Midi::Address(port.DeviceID) != item.m_MidiDeviceAddress) continue;
            item.m_IsFailed = port.deviceState == Input_Desktop_Midi::InputDeviceState::Error;
            return;
        }
    }
}

void DeviceMgrUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    m_KeyActions.HandleKey(evt);
}

void DeviceMgrUI::OnPadEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    m_KeyActions.HandlePad(evt);
}
