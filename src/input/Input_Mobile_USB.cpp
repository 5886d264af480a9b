// The Android USB MIDI device's hot-plug messages.
#include "input/Input_Mobile_USB.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/AppServices.h"
#include "core/Language.h"
#include "engine/Log.h"
#include "engine/text/TextFormat.h"
#include "input/IDeviceScreens.h"

namespace {

// One hot-plug message: the address tells the device screen which device is meant, the name is
// what the user reads.
struct UsbDevice {
    std::string address;
    std::string name;
};

// Both members as text, or nothing (not JSON is logged; a missing member is not).
std::optional<UsbDevice> ReadDevice(const std::string& method, const std::string& text) {
    // Malformed text gives a discarded value instead of an exception, and the object test below
    // catches it.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        engine::Log::Warning(method + ": not a JSON object: " + text);
        return std::nullopt;
    }
    const auto address = json.find("address");
    const auto name = json.find("name");
    // The end tests must come first, since an end iterator may not be dereferenced. Empty strings
    // pass.
    if (address == json.end() || name == json.end() || !address->is_string() || !name->is_string()) {
        return std::nullopt;
    }
    return UsbDevice{address->get<std::string>(), name->get<std::string>()};
}

}  // namespace

PlatformInterface::MessageMethods Input_Mobile_USB::Messages() {
    // The handlers capture this and are valid only while the device exists.
    return {{"DeviceWasConnected", [this](const std::string& text) { DeviceWasConnected(text); }},
            {"DeviceWasDisconnected", [this](const std::string& text) { DeviceWasDisconnected(text); }}};
}

void Input_Mobile_USB::DeviceWasConnected(const std::string& json) {
    const auto device = ReadDevice("DeviceWasConnected", json);
    if (!device) return;
    auto& screens = IDeviceScreens::Current();
    // Discovery comes before connection, as in the desktop device, so the screen has the address
    // before it is marked connected. Both follow from one message, with no connect request in
    // between.
    screens.OnDiscoverDevice(false, device->address, device->name);
    screens.OnDeviceConnected(device->address);
    AppServices::Screens().RightTipsInsertMsg(
        Language::Get("DeviceConnectedTitle"),
        engine::FormatText(Language::Get("DeviceConnectedDesc"), device->name), 3, 0);
}

void Input_Mobile_USB::DeviceWasDisconnected(const std::string& json) {
    const auto device = ReadDevice("DeviceWasDisconnected", json);
    if (!device) return;
    // The screen needs only the address, but ReadDevice also demands the name, which the notice
    // below shows; a message without it leaves the row as it is.
    IDeviceScreens::Current().OnDeviceDisconnect(device->address);
    AppServices::Screens().RightTipsInsertMsg(
        Language::Get("DeviceDisconnectedTitle"),
        engine::FormatText(Language::Get("DeviceDisconnectedDesc"), device->name), 3, 0);
}
