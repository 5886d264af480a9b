// A recording fake of the device screen, installed for its lifetime: each call appends its name and
// arguments to a shared call trace, so a test sees it in order with the notices.
#pragma once

#include <string>

#include "input/IDeviceScreens.h"
#include "support/RecordingServices.h"

namespace testsupport {

class RecordingDeviceScreens : public IDeviceScreens {
public:
    explicit RecordingDeviceScreens(CallTrace& trace);
    ~RecordingDeviceScreens() override;
    RecordingDeviceScreens(const RecordingDeviceScreens&) = delete;
    RecordingDeviceScreens& operator=(const RecordingDeviceScreens&) = delete;

    // "DeviceMgrUI.OnDiscoverDevice(false,addr,name)" and so on.
    void OnDiscoverDevice(bool isBluetooth, const std::string& address,
                          const std::string& deviceName) override;
    void OnDeviceConnected(const std::string& address) override;
    void OnDeviceDisconnect(const std::string& address) override;
    void OnDeviceFailToConnect(const std::string& address, const std::string& reason) override;
    void Reflash() override;

private:
    CallTrace& m_Trace;
};

}  // namespace testsupport
