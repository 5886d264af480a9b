// What the input devices call of the device screen: the rows of found and connected kits. The
// screen installs itself when it exists; until then the calls do nothing. Notices go through
// AppServices::Screens().RightTipsInsertMsg, not through here.
#pragma once

#include <string>

class IDeviceScreens {
public:
    virtual ~IDeviceScreens() = default;

    // All calls come on the main thread; a device that learns something on another thread hands
    // the call to Loom::QueueOnMainThread first.
    virtual void OnDiscoverDevice(bool /*isBluetooth*/, const std::string& /*address*/,
                                  const std::string& /*deviceName*/) {}
    virtual void OnDeviceConnected(const std::string& /*address*/) {}
    virtual void OnDeviceDisconnect(const std::string& /*address*/) {}
    virtual void OnDeviceFailToConnect(const std::string& /*address*/, const std::string& /*reason*/) {}
    // Redraws the scan state and the rows.
    virtual void Reflash() {}

    // The installed screen, or the do-nothing one.
    static IDeviceScreens& Current();
    // nullptr puts the do-nothing screen back. The installed object must outlive its installation.
    static void Install(IDeviceScreens* screens);
};
