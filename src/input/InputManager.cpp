// The input manager: device list, event bus broadcasts, pad mapping with repeat gate and
// velocity threshold, and the delayed opening of Bluetooth LE and USB MIDI.
#include "input/InputManager.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <string_view>

#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/Common.h"
#include "core/Edition.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "core/PlatformInterface.h"
#include "core/STPadValue.h"
#include "engine/Log.h"
#include "engine/text/TextUtil.h"
#include "input/Input_Bluetooth.h"
#include "input/Input_Keyboard.h"
#include "input/Input_Mobile_USB.h"
#include "input/KeyMap.h"

namespace {

// Turns device events into event bus broadcasts. DeviceSignal raises the raw event first, then
// passes a note-on to BroadcastPadEvent, which looks up the pad and raises the pad events if the
// hit gets through. The main thread compares the live settings with its last-seen copies and
// publishes changes to m_Mapping, which hits read on whatever thread they arrive. Awake has to
// come first, since it records the main thread and the receiver name that later registrations use.
static_assert(Common::maxAssign == 16, "the mapping's slot arrays hold Common::maxAssign records");

constexpr uint8_t kNoteOn = static_cast<uint8_t>(STInputEvent::EMidiEventType::NoteOn);
constexpr uint8_t kNoteOff = static_cast<uint8_t>(STInputEvent::EMidiEventType::NoteOff);

// The three-lane fold: hi-hat side HH, snare SD, everything else BD. (The input library does not
// link the chart tables, so the fold is kept here.)
EPad PadTo3Pad(int pad) {
    // Indexed by pad number, so the order must follow EPad: 0, 7, 9 and 10 give HH, 1 gives SD.
    static constexpr EPad kFold[kDrumPadCount] = {EPad::HH, EPad::SD, EPad::BD, EPad::BD, EPad::BD, EPad::BD,
                                                  EPad::BD, EPad::HH, EPad::BD, EPad::HH, EPad::HH};
    return kFold[pad];
}

// A decimal integer with an optional sign and blanks around it.
std::optional<int> ParseInt(std::string_view field) {
    field = engine::TrimAscii(field);
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    // A second sign is refused here because from_chars accepts a minus itself: "--5" would
    // otherwise come out as 5.
    if (field.empty() || field.front() == '+' || field.front() == '-') return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Both tests are needed: "12x" parses as 12 but stops before the x, and a number too large for
    // int reports its failure through ec.
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return negative ? -value : value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto at = text.find(separator);
        // Without a separator, at is npos and substr takes the whole rest, so an empty text gives
        // one empty field. The fields are views into text, which must outlive them.
        fields.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 1);
    }
}

// The USB note message: note, velocity and "NoteOn" (anything else is a note-off) separated by
// commas; further fields are ignored.
std::optional<STInputEvent> ParseUsbNote(const std::string& msg) {
    const auto fields = Split(msg, ',');
    if (fields.size() < 3) return std::nullopt;
    const auto note = ParseInt(fields[0]);
    const auto velocity = ParseInt(fields[1]);
    if (!note || !velocity || *note < 0 || *note > 127 || *velocity < 0 || *velocity > 127)
        return std::nullopt;
    STInputEvent evt;
    evt.DeviceID = 1;
    evt.DeviceType = EInputDevice::MidiIn;
    // MidiEvent goes out with this value; BroadcastPadEvent sets the mapped pad in its own copy.
    evt.Pad = EPad::HH;
    // The match is exact, blanks included, unlike the two numbers, which are trimmed.
    evt.Type = fields[2] == "NoteOn" ? kNoteOn : kNoteOff;
    evt.Note = *note;
    evt.Velocity = *velocity;
    evt.TimeStamp_ms = AppTime::UnscaleTime_ms();
    evt.ArrivalTime_ms = AppTime::Now_ms();
    return evt;
}

}  // namespace

void InputManager::Awake() {
    mInstance = this;
    // BroadcastPadEvent compares against this id to decide whether it may read the plain settings.
    m_MainThread = std::this_thread::get_id();
    // Set before the first AddDevice, because RegisterDevice registers the messages under this
    // name.
    m_ReceiverName = gameObject().name();
    m_DeviceName.clear();
    m_HitTimer.fill(0);
    RefreshMapping();
    AddDevice<Input_Keyboard>();
    AttachBluetooth();
    RegisterMessages();
}

void InputManager::Update() { RefreshMapping(); }

void InputManager::OnDestroy() {
    // The registered handlers capture this, so they are withdrawn before anything is torn down.
    PlatformInterface::UnregisterReceiver(m_ReceiverName);
    // Devices on other objects outlive this one: stop them and cut their link.
    for (Input_Base* device : m_Devices) {
        device->Dispose();
        device->m_InputMgr = nullptr;
    }
    m_Devices.clear();
    m_DeviceMessages.clear();
    InputManager* self = this;
    // Clears the instance only if it is still this object; another manager's Awake may have
    // replaced it. A failed exchange overwrites self, hence the local copy.
    mInstance.compare_exchange_strong(self, nullptr);
    m_DeviceName.clear();
}

void InputManager::Init() {
    if (m_Initialised) {
        engine::Log::Warning("InputManager.Init called again; ignored");
        return;
    }
    m_Initialised = true;
    KeyMap::Init();
    AddDevice<Input_Mobile_USB>();
    StartCoroutine(OpenBleAndUsbLater());
}

engine::Task InputManager::OpenBleAndUsbLater() {
    co_await engine::WaitSeconds(3.0);
    OpenBleAndUsb();
}

void InputManager::OpenBleAndUsb() {
    // The edition decides only about the scan; USB MIDI is opened either way.
    if (Edition::Of(AppServices::Online().Channel()).HasBluetooth()) SearchBle();
    PlatformInterface::OpenUsbMidi();
}

// The Bluetooth LE device: attached here (after the keyboard), its scan started after Init.
void InputManager::AttachBluetooth() { AddDevice<Input_Bluetooth>(); }

void InputManager::SearchBle() { Input_Bluetooth::SearchBLE(); }

void InputManager::Dispose() {
    InputManager* mgr = Instance();
    if (!mgr) return;
    // The device list is kept, so a later OnDestroy calls Dispose on the same devices again.
    for (Input_Base* device : mgr->m_Devices) device->Dispose();
}

void InputManager::RegisterDevice(Input_Base& device) {
    if (std::find(m_Devices.begin(), m_Devices.end(), &device) != m_Devices.end()) return;
    device.m_InputMgr = this;
    m_Devices.push_back(&device);
    // Messages() is read once, here; RegisterMessages works from this stored copy each time it
    // rebuilds the table.
    m_DeviceMessages.emplace_back(&device, device.Messages());
    RegisterMessages();
}

void InputManager::UnregisterDevice(Input_Base& device) {
    std::erase(m_Devices, &device);
    std::erase_if(m_DeviceMessages, [&device](const auto& entry) { return entry.first == &device; });
    // The link is cut only if it still points here, so a device that has since joined another
    // manager keeps its new one.
    if (device.m_InputMgr.load() == this) device.m_InputMgr = nullptr;
    RegisterMessages();
}

void InputManager::RegisterMessages() {
    PlatformInterface::MessageMethods methods;
    // Entered before the device handlers, so no device can take over this name.
    methods["DeviceSignal"] = [this](const std::string& text) { DeviceSignal(text); };
    for (const auto& [device, deviceMethods] : m_DeviceMessages) {
        for (const auto& [name, handler] : deviceMethods) {
            // The first device with a method of that name gets its messages.
            if (!methods.emplace(name, handler).second) {
                engine::Log::Warning("Input device message " + name + " is taken; a second handler ignored");
            }
        }
    }
    PlatformInterface::RegisterReceiver(m_ReceiverName, std::move(methods));
}

void InputManager::DeviceSignal(const std::string& msg) {
    const auto evt = ParseUsbNote(msg);
    if (!evt) {
        engine::Log::Warning("USB MIDI message dropped: " + msg);
        return;
    }
    DeviceSignal(*evt);
}

void InputManager::DeviceSignal(STInputEvent evt) {
    // Raised before any mapping, so listeners also get note-offs and notes that no pad is assigned
    // to.
    EventCenter::Broadcast(EventKey::MidiEvent, evt.DeviceType, evt.DeviceID, evt);
    if (evt.DeviceType == EInputDevice::Keyboard && evt.Type == kNoteOn) {
        EventCenter::Broadcast(EventKey::KeyboardEventUI, EInputDevice::Keyboard, evt.DeviceID, evt);
    }
    if (evt.Type == kNoteOn) BroadcastPadEvent(evt);
}

void InputManager::BroadcastPadEvent(STInputEvent evt) {
    // A listener of "MidiEvent" on this thread may just have rebound a pad.
    if (OnMainThread()) RefreshMapping();
    {
        // The block ends before the broadcasts: std::mutex is not recursive, so a listener that
        // signals another hit on this thread must find it released.
        std::lock_guard lock(m_Lock);
        int pad = -1;
        // The search stops at the first match, so a note assigned to two pads plays the
        // lower-numbered one.
        for (int p = 0; p < kDrumPadCount && pad < 0; ++p) {
            const auto& slots = m_Mapping.slots[p];
            const auto end = slots.begin() + m_Mapping.count[p];
            if (std::any_of(slots.begin(), end, [&evt](const CKeyAssign& a) {
                    return a.Code == evt.Note && a.ID == evt.DeviceID;
                })) {
                pad = p;
            }
        }
        if (pad < 0) return;
        evt.Pad = m_Mapping.laneNumber == 3 ? PadTo3Pad(pad) : static_cast<EPad>(pad);
        // The gate and the threshold are those of the kit's pad, not of the folded lane.
        if (evt.TimeStamp_ms - m_HitTimer[pad] <= kRepeatGate_ms) return;
        // An equal velocity is dropped too: with a threshold of 20, 20 fails and 21 passes.
        if (evt.Velocity <= Common::sensitivity[pad].load(std::memory_order_relaxed)) return;
        // Only an accepted hit moves the gate. After one at 1000 ms, a hit at 1015 is dropped and
        // one at 1016 passes, still measured from 1000.
        m_HitTimer[pad] = evt.TimeStamp_ms;
    }
    // A listener's exception stops here instead of unwinding into the device code that delivered
    // the hit, possibly on its own thread.
    try {
        EventCenter::Broadcast(EventKey::PadEvent, evt.DeviceType, evt.DeviceID, evt);
        // Keyboard hits already had their UI event in DeviceSignal.
        if (evt.DeviceType == EInputDevice::MidiIn) {
            EventCenter::Broadcast(EventKey::PadEventUI, EInputDevice::MidiIn, evt.DeviceID, evt);
        }
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("pad event listener: ") + e.what());
    } catch (...) {
        engine::Log::Exception("pad event listener: unknown exception");
    }
}

void InputManager::RefreshMapping() {
    // m_MappingBuilt forces the first build, even if the settings happen to equal the initial
    // copies.
    bool changed = !m_MappingBuilt || m_SeenLanes != LocalConfig::laneNumber;
    for (int p = 0; p < kDrumPadCount && !changed; ++p) changed = KeyConfig::keyAssign[p] != m_SeenAssign[p];
    if (!changed) return;

    Mapping next;
    for (int p = 0; p < kDrumPadCount; ++p) {
        const std::vector<CKeyAssign>& slots = KeyConfig::keyAssign[p];
        m_SeenAssign[p] = slots;
        // Slots beyond Common::maxAssign are left out, since the mapping's arrays have a fixed
        // size.
        const size_t n = std::min<size_t>(slots.size(), Common::maxAssign);
        std::copy_n(slots.begin(), n, next.slots[p].begin());
        next.count[p] = static_cast<int>(n);
        if (slots.size() < static_cast<size_t>(Common::maxAssign)) {
            // Read as far as it goes; said once per pad and length.
            const std::string error = "KeyConfig: pad " + std::string(STPadValue<int>::Names[p]) + " has " +
                                      std::to_string(slots.size()) + " of " +
                                      std::to_string(Common::maxAssign) +
                                      " slots; the missing ones map nothing";
            if (m_LoggedErrors.insert(error).second) engine::Log::Error(error);
        }
    }
    next.laneNumber = LocalConfig::laneNumber;
    m_SeenLanes = LocalConfig::laneNumber;
    m_MappingBuilt = true;
    // The new mapping is built before the lock is taken, so a hit on another thread waits only for
    // this copy and never sees half a change.
    std::lock_guard lock(m_Lock);
    m_Mapping = next;
}
