// The pad tab: rows, the kit picture, presets, sensitivity, and MIDI and keyboard learn.
#include "ui/settings/PadSettingUI.h"

#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/CallBack.h"
#include "core/Common.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/KeyConfig.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/canvas/VerticalLayoutGroup.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"
#include "ui/settings/SystemSettingUI.h"

using ui::Part;

namespace {

// Every path the panel looks up in its layout.
struct Paths {
    static constexpr const char* Help = "Right/Help";
    static constexpr const char* Signal = "Right/Signal";
    static constexpr const char* Default = "Right/Default";
    static constexpr const char* RightPad = "Right/Pad";
    static constexpr const char* BrandChange = "Right/BrandChange";
    static constexpr const char* Content = "Left/Scroll View/Viewport/Content";
    static constexpr const char* View = "Left/Scroll View";
    static constexpr const char* Item = "Left/Scroll View/Viewport/Content/item";
    // Inside a row.
    static constexpr const char* Choose = "Choose";
    static constexpr const char* Name = "InstrumentName";
    static constexpr const char* Sensitivity = "Sensitivity";
    static constexpr const char* Add = "Sensitivity/Add";
    static constexpr const char* Sub = "Sensitivity/Sub";
    // Inside a cell.
    static constexpr const char* CellText = "Text";
};

// The position of EPad::HP in m_EPadList. OnRowToggle skips the kit picture for this row, so the
// number has to follow if the rows are reordered.
constexpr int kRowHP = 10;
// Thresholds run opposite to the sensitivity on screen: ShownSensitivity gives 10 - threshold / 5,
// so threshold 0 shows as 10 and threshold 50 as 0. One step of 5 moves the shown figure by
// exactly one.
constexpr int kMinThreshold = 0;
constexpr int kMaxThreshold = 50;
constexpr int kThresholdStep = 5;
// The MIDI note-on status with a channel nibble of zero. OnMidiEvent compares the event's whole
// Type with it.
constexpr uint8_t kNoteOn = 0x90;

const char* DeviceName(EInputDevice d) {
    switch (d) {
        case EInputDevice::Keyboard:
            return "Keyboard";
        case EInputDevice::MidiIn:
            return "MidiIn";
        case EInputDevice::JoyPad:
            return "JoyPad";
        case EInputDevice::Mouse:
            return "Mouse";
        default:
            return "Unknown";
    }
}

// Accepts the keys that may be bound to a pad: lowercase letters and seven punctuation marks,
// compared by character code. Digits, space, arrows and function keys are refused, which leaves
// the arrows free for moving between rows.
bool IsLearnKey(int code) {
    if (code >= 'a' && code <= 'z') return true;
    switch (code) {
        case '\'':
        case ',':
        case '.':
        case '/':
        case ';':
        case '[':
        case ']':
            return true;
        default:
            return false;
    }
}

// The slot's entry of a pad's mapping, made when the pad holds fewer slots.
CKeyAssign& Slot(EPad pad, int s) {
    auto& slots = KeyConfig::keyAssign[pad];
    if (static_cast<int>(slots.size()) <= s) slots.resize(Common::maxAssign);
    return slots[s];
}

// The first and one past the last slot that device's cells show.
std::pair<int, int> DisplayRange(int deviceID) {
    switch (deviceID) {
        case 1:
            return {0, 4};
        case 2:
            return {4, 7};
        case 3:
            return {7, 10};
        default:
            return {0, 0};
    }
}

}  // namespace

// The list is built on the first call and kept for the life of the program. It should change
// together with the lookups in Awake, the LeftItem constructor and CreatRightDrum.
const ui::Needs& PadSettingUI::LayoutNeeds() {
    static const ui::Needs needs = [] {
        ui::Needs n = {{Paths::Help, "Button"},
                       {Paths::Signal, "Image"},
                       {Paths::Default, "Button"},
                       {Paths::RightPad, ""},
                       {Paths::BrandChange, "Dropdown"},
                       {Paths::View, "RectTransform"},
                       {Paths::Content, "VerticalLayoutGroup"},
                       {Paths::Item, "Toggle"}};
        // The kit picture's parts, named by number from 0: the first and the last.
        const std::string kit = std::string(Paths::RightPad) + "/";
        ui::Append(n, {{kit + "0", "Toggle"}, {kit + "0/" + Paths::Choose, ""}, {kit + "9", "Toggle"}});
        // These paths are relative to a row; ui::Under places them beneath the template. The key
        // cell's mark has to carry an Image because keyboard learn tints and fades it.
        ui::Needs row = {{Paths::Choose, ""},          {Paths::Name, "Text"},
                         {Paths::Sensitivity, "Text"}, {Paths::Add, "Button"},
                         {Paths::Sub, "Button"},       {std::string("0/") + Paths::Choose, "Image"}};
        for (const char* cell : {"0/", "1/", "2/", "3/"})
            row.push_back({cell + std::string(Paths::CellText), "Text"});
        ui::Append(n, ui::Under(Paths::Item, row));
        return n;
    }();
    return needs;
}

// The order here defines the row numbers. m_PadNameList and m_LanguageKey are read with the same
// index, and the kit picture's parts line up with it too, so all of them must be reordered
// together.
const std::array<EPad, 11> PadSettingUI::m_EPadList = {EPad::LC, EPad::HHO, EPad::HH, EPad::SD,
                                                       EPad::BD, EPad::HT,  EPad::LT, EPad::FT,
                                                       EPad::RD, EPad::CY,  EPad::HP};

// --- Rows ---------------------------------------------------------------------------------

PadSettingUI::LeftItem::LeftItem(engine::GameObject& row, int index, const std::string& title) {
    gameobject = &row;
    choose = row.Find(Paths::Choose);
    label = Part<engine::Text>(row, Paths::Name);
    keyTxt = row.Find("0");
    MIDIIn_1 = row.Find("1");
    MIDIIn_2 = row.Find("2");
    MIDIIn_3 = row.Find("3");
    sensitivity = Part<engine::Text>(row, Paths::Sensitivity);
    toggle = row.GetComponent<engine::Toggle>();
    bgColor = row.GetComponent<engine::Image>();
    m_Add = Part<engine::Button>(row, Paths::Add);
    m_Sub = Part<engine::Button>(row, Paths::Sub);
    // Ten slots share four cells: slot 0 is the key cell, and slot s above 0 uses cell (s - 1) % 3
    // + 1. Slots 2, 5 and 8 therefore all point to MIDIIn_2, and a mark set through one of them is
    // seen through the others.
    setMIDIList = {keyTxt,   MIDIIn_1, MIDIIn_2, MIDIIn_3, MIDIIn_1,
                   MIDIIn_2, MIDIIn_3, MIDIIn_1, MIDIIn_2, MIDIIn_3};
    row.transform().SetLocalPosition({0, 0, 0});
    row.transform().SetLocalScale({1, 1, 1});
    if (choose) choose->SetActive(false);
    row.SetActive(true);
    ItemIdx = index;
    if (label) label->SetText(title);
}

void PadSettingUI::LeftItem::RefreshLeftItem(bool ison) {
    if (choose) choose->SetActive(ison);
}

// Gives null for a slot outside the list or a cell the layout lacks, so Marked reports false and
// SetMark does nothing in those cases.
engine::GameObject* PadSettingUI::LeftItem::Mark(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(setMIDIList.size()) || !setMIDIList[slot]) return nullptr;
    return setMIDIList[slot]->Find(Paths::Choose);
}

bool PadSettingUI::LeftItem::Marked(int slot) const {
    const engine::GameObject* m = Mark(slot);
    return m && m->activeSelf();
}

void PadSettingUI::LeftItem::SetMark(int slot, bool on) const {
    if (engine::GameObject* m = Mark(slot)) m->SetActive(on);
}

std::string PadSettingUI::LeftItem::CellText(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(setMIDIList.size()) || !setMIDIList[slot]) return {};
    const auto* t = Part<engine::Text>(*setMIDIList[slot], Paths::CellText);
    return t ? t->text() : std::string();
}

// Besides writing the cell, this tracks in signalNum how many MIDI cells the row uses, which
// PadDetection needs to pick the next cell. The count is right only when a device's slots are
// written in ascending order, because the first column resets it and the later ones raise it.
void PadSettingUI::LeftItem::SetText(int idx, EInputDevice Device, int ID, int code) {
    if (idx < 0 || idx > 9) return;
    std::string value;
    if (Device == EInputDevice::Unknown) {
        value = "Unknown";
    } else if (Device == EInputDevice::Keyboard) {
        value = engine::KeyCodes::Name(code);
    } else {
        value = std::to_string(code);
    }
    engine::GameObject* cell = setMIDIList[idx];
    if (!cell) return;
    auto* text = Part<engine::Text>(*cell, Paths::CellText);
    const std::string midiText = std::string(DeviceName(Device)) + "#" + std::to_string(ID) + "\n" + value;
    if (idx == 0) {
        if (text) text->SetText(engine::FormatText("Key#{0}\n", 0) + "<size=22>" + value + "</size>");
        return;
    }
    // The column within the device's three cells: slot 5 gives (5 - 1) % 3 = 1, the second cell.
    const int column = (idx - 1) % 3;
    // The first MIDI cell stays visible even when unassigned, so that a row keeps one cell to
    // learn into. The other two are hidden when they hold nothing.
    if (column == 0) {
        cell->SetActive(true);
        if (text) text->SetText(midiText);
        signalNum = SignalNumber::aSignal;
        return;
    }
    if (value == "Unknown") {
        cell->SetActive(false);
        return;
    }
    cell->SetActive(true);
    if (text) text->SetText(midiText);
    signalNum = column == 1 ? SignalNumber::twoSignals : SignalNumber::threeSignals;
}

void PadSettingUI::RightItem::RefreshRightItem(bool ison) {
    if (choose) choose->SetActive(ison);
}

// --- Panel --------------------------------------------------------------------------------

PadSettingUI* PadSettingUI::Instance() {
    // Awake stores the new panel in m_Instance, and the return below relies on that having
    // happened during CreatePanel.
    if (!m_Instance) CreatePanel<PadSettingUI>(kLayout);
    return m_Instance;
}

void PadSettingUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    layoutGroup = Part<engine::VerticalLayoutGroup>(root, Paths::Content);
    viewRect = Part<engine::RectTransform>(root, Paths::View);
    itemRect = Part<engine::RectTransform>(root, Paths::Item);
    BrandChange = Part<engine::Dropdown>(root, Paths::BrandChange);
    m_Help = Part<engine::Button>(root, Paths::Help);
    m_SignalFlag = Part<engine::Image>(root, Paths::Signal);
    m_DefaultSettingButton = Part<engine::Button>(root, Paths::Default);
    m_RightPadRoot = root.Find(Paths::RightPad);
    if (m_RightPadRoot) m_RightPad = m_RightPadRoot->children();
    ui::SetLanguageKey(root.Find("Right/Title"), "PadSetting");
    ui::SetLanguageKey(root.Find("Right/PresetLabel"), "PadPreset");
    ui::SetLanguageKey(root.Find("Right/Default/Text"), "PadRestore");
    ui::SetLanguageKey(root.Find("Right/Help/Text"), "PadHelp");
    ui::SetLanguageKey(root.Find("Right/SignalLabel"), "PadSignal");

    if (BrandChange) {
        std::vector<std::string> names;
        // The options follow the iteration order of m_PadKeyConfig. Show selects by the positions
        // in m_PadKeyIndex, so the two must agree on the order.
        for (const auto& [name, line] : Common::m_PadKeyConfig) names.push_back(name);
        BrandChange->AddOptions(names);
        BrandChange->onValueChanged.AddListener([this](int num) { OnBrandChange(num); });
    }
    CreatRightDrum();
    CreateLeftDrumSetting();
    if (m_DefaultSettingButton) m_DefaultSettingButton->onClick.AddListener([this] { OnRestoreDefaults(); });
    if (m_Help) m_Help->onClick.AddListener([this] { OnHelp(); });
}

void PadSettingUI::OnDestroy() {
    RemoveListener();
    // The check keeps a panel that is being destroyed from clearing the pointer to a newer one.
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// Applies the chosen preset first and then redraws, since the rows read their assignments back
// from KeyConfig. The rows return to device 1's slots. An index outside the options changes
// nothing.
void PadSettingUI::OnBrandChange(int num) {
    const auto& options = BrandChange->options();
    if (num < 0 || num >= static_cast<int>(options.size())) return;
    Common::SetCurrentDevice(options[num]);
    RefreshAllRows(1);
    BrandChange->SetValue(num);
}

void PadSettingUI::OnRestoreDefaults() {
    AppServices::Screens().MessageBoxShow(
        Language::Get("RestoreDefaultKeyTitle"), Language::Get("RestoreDefaultKeyDesc"),
        MessageBoxType::YesOrNo,
        [] {
            // The answer can arrive after the panel has gone. The defaults are restored either
            // way, and the redraw goes through m_Instance instead of a captured pointer.
            KeyConfig::Init("Default");
            if (m_Instance) m_Instance->RefreshAllRows(1);
        },
        nullptr, 30);
}

void PadSettingUI::OnHelp() {
    HelpUI::Show(Language::Get("PadSetting_cn"), ui::IsEnglish() ? "PadSetting_en" : "PadSetting_cn", 30,
                 1.1f);
}

void PadSettingUI::RefreshAllRows(int deviceID) {
    for (size_t i = 0; i < m_LeftItemList.size(); ++i) RefreshLeftItem2(static_cast<int>(i), deviceID);
}

void PadSettingUI::CreatRightDrum() {
    for (size_t id = 0; id < m_RightPad.size(); ++id) {
        RightItem item;
        item.Init(static_cast<int>(id));
        item.toggle = m_RightPad[id]->GetComponent<engine::Toggle>();
        item.choose = m_RightPad[id]->Find(Paths::Choose);
        if (item.choose) item.choose->SetActive(false);
        const int index = static_cast<int>(id);
        if (item.toggle) {
            // The listener captures an index and not the local item, which is copied into the list
            // below and then goes out of scope. The highlights are cleared first so that the row
            // and picture part chosen last are the only ones lit.
            item.toggle->onValueChanged.AddListener([this, index](bool ison) {
                LeftIsOnRefresh();
                if (index < static_cast<int>(m_LeftItemList.size())) {
                    m_LeftItemList[index].RefreshLeftItem(ison);
                    m_LeftItemList[index].SetMark(1, ison);
                }
                AutoScrollView(index);
                m_RightItemList[index].RefreshRightItem(ison);
            });
        }
        m_RightItemList.push_back(item);
    }
}

void PadSettingUI::CreateLeftDrumSetting() {
    engine::GameObject* tmpl = gameObject().Find(Paths::Item);
    if (!tmpl) return;
    // The template stays inactive and serves only for copying and for its height in
    // AutoScrollView. The LeftItem constructor switches each copy on.
    tmpl->SetActive(false);
    auto& rt = runtime();
    // Reserving for every row keeps the list from reallocating as rows are added. The listeners
    // address rows by index all the same, so they don't depend on element addresses.
    m_LeftItemList.reserve(m_EPadList.size());
    for (size_t i = 0; i < m_EPadList.size(); ++i) {
        const int row = static_cast<int>(i);
        engine::GameObject& copy = rt.Instantiate(*tmpl, tmpl->parent());
        copy.SetName(m_LanguageKey[i]);
        m_LeftItemList.emplace_back(copy, row, m_PadNameList[i]);
        LeftItem& item = m_LeftItemList.back();
        if (item.label) ui::SetLanguageKey(&item.label->gameObject(), m_LanguageKey[i]);
        if (item.toggle)
            item.toggle->onValueChanged.AddListener([this, row](bool ison) { OnRowToggle(row, ison); });
        const EPad pad = m_EPadList[i];
        if (item.m_Add) {
            item.m_Add->onClick.AddListener([this, row, pad] {
                auto& t = Common::sensitivity[static_cast<int>(pad)];
                // Raising the sensitivity lowers the threshold, stopping at the minimum: 25, shown
                // as 5, becomes 20, shown as 6, while 3 becomes 0. The array is indexed by the
                // pad's enum value, not by the row.
                t = t - kThresholdStep > kMinThreshold ? t - kThresholdStep : kMinThreshold;
                RefreshLeftItem2(row, 0);
            });
        }
        if (item.m_Sub) {
            item.m_Sub->onClick.AddListener([this, row, pad] {
                auto& t = Common::sensitivity[static_cast<int>(pad)];
                // The reverse of Add, capped at the maximum: 25 becomes 30, shown as 4, and 48
                // becomes 50, shown as 0.
                t = t + kThresholdStep < kMaxThreshold ? t + kThresholdStep : kMaxThreshold;
                RefreshLeftItem2(row, 0);
            });
        }
        // Slots 0 to 3 reach each of the four cells once; higher slots point to the same cells and
        // would attach a second listener to them.
        for (int slot = 0; slot <= 3; ++slot) {
            engine::GameObject* cell = item.setMIDIList[slot];
            auto* button = cell ? cell->GetComponent<engine::Button>() : nullptr;
            if (button) button->onClick.AddListener([this, row, slot] { OnCellClick(row, slot); });
        }
        RefreshLeftItem2(row, 1);
    }
}

void PadSettingUI::OnRowToggle(int row, bool ison) {
    LeftIsOnRefresh();
    if (row != kRowHP) {
        // Rows 1 and 2, the open and closed hi-hat, both light picture part 1. The other rows use
        // the part with their own number.
        const int picture = row == 2 ? 1 : row;
        if (picture < static_cast<int>(m_RightItemList.size()))
            m_RightItemList[picture].RefreshRightItem(ison);
    }
    LeftItem& item = m_LeftItemList[row];
    item.RefreshLeftItem(ison);
    // Selecting a row makes its first MIDI cell the learning target, so a hit can be learnt
    // without clicking a cell.
    item.SetMark(1, ison);
    if (ison) {
        AutoScrollView(row);
        // Stored so that the arrow keys continue from the row the user last selected.
        currmenu = PanelEnum::Left;
        m_SelectIndex[PanelEnum::Left] = row;
    }
}

void PadSettingUI::OnCellClick(int row, int slot) {
    // A click on a cell selects its row and makes that cell the one learning writes into.
    LeftItem& item = m_LeftItemList[row];
    // This has to come before the marks are set: switching the toggle on runs OnRowToggle, which
    // clears all marks and marks the first MIDI cell.
    if (item.toggle && !item.toggle->isOn()) item.toggle->SetIsOn(true);
    for (int s = 0; s <= 3; ++s) item.SetMark(s, false);
    item.RefreshLeftItem(true);
    item.SetMark(slot, true);
    if (engine::GameObject* mark = item.Mark(slot)) {
        // Keyboard learn may have faded this mark to transparent, so its colour is restored or the
        // selection would be invisible.
        if (auto* image = mark->GetComponent<engine::Image>()) image->color = {1, 1, 1, 1};
    }
}

// Redraws one row from the stored mapping for the given device, in ascending slot order as SetText
// requires. With device 0 no cell is rewritten and only the sensitivity figure changes. Row
// numbers out of range are ignored.
void PadSettingUI::RefreshLeftItem2(int itemIdx, int deviceID) {
    if (itemIdx < 0 || itemIdx >= static_cast<int>(m_LeftItemList.size())) return;
    LeftItem& item = m_LeftItemList[itemIdx];
    const EPad pad = m_EPadList[itemIdx];
    const auto [first, last] = DisplayRange(deviceID);
    for (int s = first; s < last; ++s) {
        const CKeyAssign a = Slot(pad, s);
        item.SetText(s, a.DeviceType, deviceID, a.Code);
    }
    if (item.sensitivity)
        item.sensitivity->SetText(
            std::to_string(ShownSensitivity(Common::sensitivity[static_cast<int>(pad)])));
}

void PadSettingUI::LeftIsOnRefresh() {
    for (LeftItem& item : m_LeftItemList) {
        item.RefreshLeftItem(false);
        for (int s = 0; s <= 3; ++s) item.SetMark(s, false);
    }
    for (RightItem& item : m_RightItemList) item.RefreshRightItem(false);
}

void PadSettingUI::Show() {
    if (BrandChange) {
        const auto found = Common::m_PadKeyIndex.find(LocalConfig::curDevice);
        // A preset that "Pad.ini" does not name has no position: the dropdown stays as it is.
        if (found != Common::m_PadKeyIndex.end()) BrandChange->SetValue(found->second);
    }
    BaseUI::Show();
    AddListener();
}

void PadSettingUI::Hide() {
    RemoveListener();
    BaseUI::Hide();
}

void PadSettingUI::AddListener() {
    if (m_Listening) return;
    m_Listening = true;
    // The listener holds its own share of the gate, so the timer stays valid even if an event is
    // being handled while the panel is destroyed.
    auto gate = m_Gate;
    EventCenter::AddListener(EventKey::MidiEvent,
                             CallBack<EInputDevice, int, STInputEvent>::WithToken(
                                 m_Gate.get(), [gate](EInputDevice device, int deviceID, STInputEvent evt) {
                                     OnMidiEvent(gate, device, deviceID, evt);
                                 }));
}

void PadSettingUI::RemoveListener() {
    if (!m_Listening) return;
    m_Listening = false;
    if (!EventCenter::ContainsKey(EventKey::MidiEvent)) return;
    // The callback built here has an empty body; the token, the gate's address, is what ties it to
    // the one registered in AddListener. Both calls must use the same token.
    EventCenter::RemoveListener(EventKey::MidiEvent,
                                CallBack<EInputDevice, int, STInputEvent>::WithToken(
                                    m_Gate.get(), [](EInputDevice, int, STInputEvent) {}));
}

void PadSettingUI::OnMidiEvent(const std::shared_ptr<LearnGate>& gate, EInputDevice device, int deviceID,
                               STInputEvent evt) {
    const double now = AppTime::UnscaleTime_ms();
    // The gap must exceed 100 ms: after a hit accepted at 1000, one at 1100 is dropped and one at
    // 1101 passes. The velocity floor of 11 also removes note-ons with velocity 0, which MIDI
    // devices send as note-offs.
    if (evt.Type != kNoteOn || now - gate->m_PadDetectionTimer.load() <= kLearnSpacing_ms ||
        evt.Velocity < kLearnVelocity)
        return;
    // Only accepted hits restart the interval, so a burst of dropped ones can't hold learning back
    // indefinitely.
    gate->m_PadDetectionTimer = now;
    // The panel is looked up when the step runs: it may be gone by then.
    Loom::QueueOnMainThread([device, deviceID, evt] {
        if (m_Instance) m_Instance->PadDetection(device, deviceID, evt);
    });
}

void PadSettingUI::PadDetection(EInputDevice device, int deviceID, STInputEvent evt) {
    // Only the three kits this panel shows are learnt: a fourth one would write its notes into
    // the slots of the kit used before it.
    if (deviceID < 1 || deviceID > 3) return;
    std::tie(min, max) = DisplayRange(deviceID);
    // The first hit from another kit only switches the rows to that kit's slots and moves the mark
    // to the first MIDI cell; its note is not stored. As currentMIDI starts at 0, this also
    // applies to the panel's very first hit. The next hit from the same kit is learnt.
    if (deviceID != currentMIDI) {
        RefreshAllRows(deviceID);
        for (LeftItem& item : m_LeftItemList) {
            if (!item.choose || !item.choose->activeSelf()) continue;
            for (int s = 0; s <= 3; ++s) item.SetMark(s, false);
            item.SetMark(1, true);
        }
        currentMIDI = deviceID;
        return;
    }
    const int note = evt.Note;
    for (size_t r = 0; r < m_LeftItemList.size(); ++r) {
        LeftItem& item = m_LeftItemList[r];
        // An active highlight is what counts as selected here, whether the row was chosen directly
        // or through the kit picture.
        if (!item.choose || !item.choose->activeSelf()) continue;
        const EPad pad = m_EPadList[r];
        int last = -1;
        for (int s = min; s < max; ++s) {
            // The mark is looked up through the shared cells. With kit 2 the loop covers slots 4
            // to 6, so a mark on the first MIDI cell is found as slot 4 and the note goes into kit
            // 2's part of the mapping.
            if (!item.Marked(s)) continue;
            isJump = true;
            // The key cell takes keyboard keys only, so a MIDI hit while it is marked ends the
            // whole step with nothing stored.
            if (device == EInputDevice::MidiIn && s == 0) {
                isJump = false;
                return;
            }
            item.SetText(s, device, deviceID, note);
            Slot(pad, s) = CKeyAssign{device, deviceID, note};
            if (item.toggle) item.toggle->SetIsOn(true);
            item.RefreshLeftItem(true);
            // Cleared after the toggle is set, because switching on a toggle that was off runs
            // OnRowToggle, which marks the first MIDI cell again.
            item.SetMark(s, false);
            // Needed before the next cell is chosen: writing a first-column slot above reset
            // signalNum to one signal, and this pass over all the device's slots works it out
            // again.
            RefreshLeftItem2(static_cast<int>(r), deviceID);
            last = s;
        }
        if (isJump && last >= 0) {
            int next = 0;
            // Moves the mark on through the cells in use and wraps at the end, so successive hits
            // fill them in turn. With three signals, slot 4 leads to 5, 5 to 6, and 6 back to 6 -
            // 2 = 4. With two, 4 leads to 5 and 5 back to 4. With one, slot 1 stands for the first
            // MIDI cell of any kit, since the cells are shared.
            switch (item.signalNum) {
                case SignalNumber::threeSignals:
                    next = last % 3 == 0 ? last - 2 : last + 1;
                    break;
                case SignalNumber::twoSignals:
                    next = last % 3 == 2 ? last - 1 : last + 1;
                    break;
                case SignalNumber::aSignal:
                    next = 1;
                    break;
            }
            item.SetMark(next, true);
            isJump = false;
        }
    }
}

void PadSettingUI::FlashSignal() {
    if (!m_SignalFlag) return;
    engine::Image* flag = m_SignalFlag;
    engine::GameObject& owner = flag->gameObject();
    // The second tween starts when the first one completes, so the lamp brightens and then settles
    // to a darker green.
    engine::Tween::ColorTo(*flag, owner, {0, 0.9f, 0, 1}, 0.15f).OnComplete([flag, &owner] {
        engine::Tween::ColorTo(*flag, owner, {0, 0.4f, 0, 1}, 0.15f);
    });
}

void PadSettingUI::OnPadEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent /*evt*/) {
    // Only the lamp reacts here. Learning runs through the separate MidiEvent listener, which
    // filters hits by velocity and spacing.
    FlashSignal();
}

void PadSettingUI::OnKeyboardEventUI(EInputDevice device, int deviceID, STInputEvent evt) {
    using engine::KeyCodes;
    const int code = evt.Note;
    // Closing and the language switch come before the device check below, so they work whatever
    // the device ID, while learning and row movement need device 0.
    if (code == KeyCodes::Escape || code == KeyCodes::F1) {
        Hide();
        if (auto* host = SystemSettingUI::Instance()) host->Hide();
        return;
    }
    if (code == KeyCodes::F2) {
        ui::FlipLanguage();
        return;
    }
    if (deviceID != 0) return;
    FlashSignal();
    if (IsLearnKey(code)) {
        for (size_t r = 0; r < m_LeftItemList.size(); ++r) {
            LeftItem& item = m_LeftItemList[r];
            if (!item.choose || !item.choose->activeSelf()) continue;
            item.SetText(0, device, 0, code);
            // A learnt key goes into slot 0 of each highlighted row, whichever cell is marked. It
            // replaces the previous key.
            Slot(m_EPadList[r], 0) = CKeyAssign{device, 0, code};
            if (engine::GameObject* mark = item.Mark(0)) {
                mark->SetActive(true);
                if (auto* image = mark->GetComponent<engine::Image>()) {
                    // Starts as a faint white flash and fades out. The mark object stays active
                    // but transparent afterwards.
                    image->color = {1, 1, 1, 0.4f};
                    engine::Tween::ColorTo(*image, *mark, {0, 0, 0, 0}, 0.4f);
                }
            }
            // Device 0 covers no slots, so the text written above stays and only the sensitivity
            // is redrawn.
            RefreshLeftItem2(static_cast<int>(r), 0);
        }
        return;
    }
    if (code == KeyCodes::UpArrow || code == KeyCodes::DownArrow || code == KeyCodes::RightArrow ||
        code == KeyCodes::LeftArrow)
        SetToggleIsOn(code);
}

void PadSettingUI::SetToggleIsOn(int keycode) {
    if (currmenu != PanelEnum::Left || m_LeftItemList.empty()) return;
    const int count = static_cast<int>(m_LeftItemList.size());
    // A reference into the map, so the moves below are stored directly.
    int& index = m_SelectIndex[PanelEnum::Left];
    if (keycode == engine::KeyCodes::DownArrow) {
        // Wraps at both ends: with eleven rows, down from 10 goes to 0, and up from 0 goes to 10.
        index = index + 1 >= count ? 0 : index + 1;
        AutoScrollView(index);
    } else if (keycode == engine::KeyCodes::UpArrow) {
        index = index - 1 < 0 ? count - 1 : index - 1;
        AutoScrollView(index);
    }
    // Switching the toggle on lets OnRowToggle do the highlighting. Left and right don't change
    // the index, so they only select the current row again.
    if (auto* t = m_LeftItemList[index].toggle) t->SetIsOn(true);
}

// Scrolls just far enough to bring row n into view. With rows 60 high, spacing 10, no padding, a
// view of 300 and offset 0, row 6 ends at 70 * 7 - 10 = 480, so the target is 180. Going from
// there to row 1, whose top is at 70, scrolls back to 70.
void PadSettingUI::AutoScrollView(int n) {
    if (!layoutGroup || !viewRect || !itemRect) return;
    auto* content = layoutGroup->gameObject().GetComponent<engine::RectTransform>();
    if (!content) return;
    const float h = itemRect->sizeDelta.y;
    const float y = content->anchoredPosition.y;
    const float V = viewRect->rect().height;
    const float spacing = layoutGroup->spacing;
    const float bottom = layoutGroup->padding.top + layoutGroup->padding.bottom - spacing +
                         (h + spacing) * static_cast<float>(n + 1);
    const float rowTop = (h + spacing) * static_cast<float>(n);
    float target = y;
    if (bottom - y > V) target = bottom - V;
    // Tested against the new target and after the bottom edge, so a row taller than the view is
    // aligned by its top.
    if (rowTop - target < 0) target = rowTop;
    // The target is still an exact copy of y unless one of the tests replaced it, so this float
    // comparison reliably means that no scrolling is needed.
    if (target == y) return;
    engine::Tween::AnchorPos(*content, {content->anchoredPosition.x, target}, 0.2f);
}
