// The Bluetooth LE MIDI device: scan state, calls to the platform, its messages, and BLE-MIDI packets
// decoded into note events.
#include "input/Input_Bluetooth.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/IPlatformBridge.h"
#include "core/Language.h"
#include "engine/Log.h"
#include "engine/text/TextFormat.h"
#include "input/IDeviceScreens.h"

namespace {

// Calls the platform; false when it has no such method (the bridge logs that once).
bool CallPlatform(const std::string& method, const std::vector<std::string>& args) {
    // True means only that the platform answered the method. The returned value is dropped, so it
    // says nothing about whether a scan or a connection succeeded.
    return PlatformInterface::Bridge().Call(method, args).has_value();
}

std::optional<nlohmann::json> ReadObject(const std::string& method, const std::string& text) {
    // With exceptions switched off, malformed text comes back as a discarded value. That is not an
    // object either, so the one test below catches broken JSON as well as valid arrays, numbers
    // and null.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        engine::Log::Warning(method + ": not a JSON object: " + text);
        return std::nullopt;
    }
    return json;
}

// The member as text: fallback when it is missing and one is given; nothing (logged) when it is
// required and missing, or when it is not text.
std::optional<std::string> Member(const std::string& method, const nlohmann::json& json, const char* name,
                                  std::optional<std::string> fallback = std::nullopt) {
    const auto it = json.find(name);
    if (it == json.end()) {
        if (!fallback) engine::Log::Warning(method + ": missing \"" + name + "\"");
        return fallback;
    }
    // The fallback covers absence only. With a fallback of "", a missing name gives "", but
    // {"name": null} gives nothing and the caller drops the message.
    if (!it->is_string()) {
        engine::Log::Warning(method + ": \"" + name + "\" is not text");
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Value of one hexadecimal digit in either case: 'C' gives 'C' - 'A' + 10 = 12. Any other
// character gives -1, outside the range 0 to 15, so a caller tests for below zero.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Input_Bluetooth::~Input_Bluetooth() {
    // A newer device may already have put itself here in its Awake. Clearing the pointer
    // regardless would cut off that device's notes.
    if (m_Instance == this) m_Instance = nullptr;
}

void Input_Bluetooth::Awake() {
    m_Instance = this;
    if (!m_MidiParser) m_MidiParser = std::make_unique<BleMidiParser>("Sender");
    // Set on a kept parser too. The listener holds no device pointer but looks up m_Instance at
    // each note, so the parser can outlive the device that set it.
    m_MidiParser->setMidiInputEventListener(std::make_shared<MyOnMidiInputEventListener>());
}

PlatformInterface::MessageMethods Input_Bluetooth::Messages() {
    // The keys must match the platform's method names exactly. The handlers capture this, so they
    // must not run once the device is gone; the base destructor unregisters it.
    return {
        {"OnBleDiscoverDevice", [this](const std::string& text) { OnBleDiscoverDevice(text); }},
        {"OnBleDeviceConnected", [this](const std::string& text) { OnBleDeviceConnected(text); }},
        {"OnBleDeviceDisconnect", [this](const std::string& text) { OnBleDeviceDisconnect(text); }},
        {"OnBleDeviceFailToConnect", [this](const std::string& text) { OnBleDeviceFailToConnect(text); }},
        {"OnBleDeviceSignalParse", [this](const std::string& text) { OnBleDeviceSignalParse(text); }},
        {"OnStopScanning", [this](const std::string& text) { OnStopScanning(text); }},
    };
}

void Input_Bluetooth::SearchBLE() {
    if (m_IsScanning) return;
    // Raised before the call, so that a stop message delivered during the call is not overwritten
    // afterwards.
    m_IsScanning = true;
    // Asked first, so that a platform without Bluetooth shows no scan that never ends.
    if (!CallPlatform("SearchBLE", {})) {
        m_IsScanning = false;
        return;
    }
    AppServices::Screens().RightTipsInsertMsg(Language::Get("BleTitle"), Language::Get("BleStateScanning"), 2,
                                              0);
    // The device screen reads m_IsScanning, so it is refreshed only once the flag is settled.
    IDeviceScreens::Current().Reflash();
}

void Input_Bluetooth::StopSearchBLE() {
    if (!m_IsScanning) return;
    m_IsScanning = false;
    AppServices::Screens().RightTipsInsertMsg(Language::Get("BleTitle"), Language::Get("BleStateStopped"), 2,
                                              0);
    // The result is ignored: the flag is already down, so a platform that lacks the method leaves
    // nothing to undo.
    CallPlatform("StopSearchBLE", {});
}

// Nothing is recorded here and the result is dropped. The device screen hears of the outcome
// through OnBleDeviceConnected or OnBleDeviceFailToConnect.
void Input_Bluetooth::ConnectBLE(const std::string& address) { CallPlatform("ConnectBLE", {address}); }

void Input_Bluetooth::DisconnectBLE(const std::string& address) { CallPlatform("DisconnectBLE", {address}); }

void Input_Bluetooth::OnBleDiscoverDevice(const std::string& text) {
    const auto json = ReadObject("OnBleDiscoverDevice", text);
    if (!json) return;
    // Both members are optional here, unlike in the other messages: a device that sends no name is
    // still passed on, with an empty one.
    const auto address = Member("OnBleDiscoverDevice", *json, "address", "");
    const auto name = Member("OnBleDiscoverDevice", *json, "name", "");
    if (!address || !name) return;
    IDeviceScreens::Current().OnDiscoverDevice(true, *address, *name);
}

void Input_Bluetooth::OnBleDeviceConnected(const std::string& text) {
    const auto json = ReadObject("OnBleDeviceConnected", text);
    if (!json) return;
    // No fallback: without an address the screen could not tell which device is meant, so the
    // message is logged and dropped.
    if (const auto address = Member("OnBleDeviceConnected", *json, "address")) {
        IDeviceScreens::Current().OnDeviceConnected(*address);
    }
}

void Input_Bluetooth::OnBleDeviceDisconnect(const std::string& text) {
    const auto json = ReadObject("OnBleDeviceDisconnect", text);
    if (!json) return;
    if (const auto address = Member("OnBleDeviceDisconnect", *json, "address")) {
        IDeviceScreens::Current().OnDeviceDisconnect(*address);
    }
}

void Input_Bluetooth::OnBleDeviceFailToConnect(const std::string& text) {
    const auto json = ReadObject("OnBleDeviceFailToConnect", text);
    if (!json) return;
    const auto address = Member("OnBleDeviceFailToConnect", *json, "address");
    const auto reason = Member("OnBleDeviceFailToConnect", *json, "reason");
    // Tested only after both reads, so a message that lacks both members logs both.
    if (!address || !reason) return;
    // The device screen tells the user, once.
    IDeviceScreens::Current().OnDeviceFailToConnect(*address, *reason);
}

void Input_Bluetooth::OnBleDeviceSignalParse(const std::string& text) {
    const auto json = ReadObject("OnBleDeviceSignalParse", text);
    if (!json) return;
    const auto data = Member("OnBleDeviceSignalParse", *json, "data");
    if (!data) return;
    // Two digits make one byte, rounded down: "903C64" gives three bytes, and an odd last digit is
    // not read. This keeps 2 * i + 1 inside the text. Empty text gives an empty packet.
    std::vector<std::uint8_t> bytes(data->size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit((*data)[2 * i]);
        const int lo = HexDigit((*data)[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            engine::Log::Warning("OnBleDeviceSignalParse: not hexadecimal: " + *data);
            return;
        }
        // The high digit comes first: "3C" gives 3 * 16 + 12 = 60.
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // Reached only when the whole text was decoded, so the parser sees no partial packet. After
    // Reset there is no parser until the next Awake, and packets are dropped.
    if (m_MidiParser) m_MidiParser->Parse(bytes);
}

void Input_Bluetooth::OnStopScanning(const std::string& /*text*/) {
    // Clearing the flag here lets SearchBLE start again after a scan that the platform ended by
    // itself.
    m_IsScanning = false;
    IDeviceScreens::Current().Reflash();
}

void Input_Bluetooth::Reset() {
    m_MidiParser.reset();
    m_IsScanning = false;
}

// Both listener methods end here, on the thread that called the parser. The channel is not carried
// on, so equal notes from different channels look alike to the manager.
void Input_Bluetooth::SignalNote(std::uint8_t type, int note, int velocity) const {
    STInputEvent evt;
    evt.DeviceID = kDeviceID;
    evt.DeviceType = EInputDevice::MidiIn;
    evt.Pad = static_cast<EPad>(0);
    evt.Type = type;
    evt.Note = note;
    evt.Velocity = velocity;
    evt.TimeStamp_ms = AppTime::UnscaleTime_ms();
    evt.ArrivalTime_ms = AppTime::Now_ms();
    Signal(evt);
}

void Input_Bluetooth::MyOnMidiInputEventListener::onMidiNoteOff(const std::string& /*sender*/,
                                                                int /*channel*/, int note, int velocity) {
    // The parser can outlive the device; a note decoded while there is none is dropped.
    if (m_Instance) m_Instance->SignalNote(0x80, note, velocity);
}

void Input_Bluetooth::MyOnMidiInputEventListener::onMidiNoteOn(const std::string& /*sender*/, int /*channel*/,
                                                               int note, int velocity) {
    if (m_Instance) m_Instance->SignalNote(0x90, note, velocity);
}
