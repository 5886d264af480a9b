// The Android USB MIDI device: the platform reports USB MIDI kits arriving and leaving; their
// notes come as text messages to InputManager::DeviceSignal.
#pragma once

#include <string>

#include "input/Input_Base.h"

class Input_Mobile_USB : public Input_Base {
public:
    // "DeviceWasConnected" and "DeviceWasDisconnected".
    PlatformInterface::MessageMethods Messages() override;

    // JSON {"address", "name"}; a message without both is ignored, one that is not JSON is logged.
    void DeviceWasConnected(const std::string& json);
    void DeviceWasDisconnected(const std::string& json);
};
