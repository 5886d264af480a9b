// The recording device screen.
#include "support/RecordingDeviceScreens.h"

namespace testsupport {

// Installs itself as the current device screens and writes each call as one line to the caller's
// CallTrace. Recorders sharing that trace therefore show their calls in one common order. The
// trace is held by reference and must outlive this object.
RecordingDeviceScreens::RecordingDeviceScreens(CallTrace& trace) : m_Trace(trace) {
    IDeviceScreens::Install(this);
}

RecordingDeviceScreens::~RecordingDeviceScreens() {
    // Uninstalls only itself: a screen installed later stays in place.
    if (&IDeviceScreens::Current() == this) IDeviceScreens::Install(nullptr);
}

void RecordingDeviceScreens::OnDiscoverDevice(bool isBluetooth, const std::string& address,
                                              const std::string& deviceName) {
    // Arguments are joined by commas without spaces or quotes, as in
    // "DeviceMgrUI.OnDiscoverDevice(true,address,name)"; expected lines must match that exactly.
    m_Trace.Add("DeviceMgrUI.OnDiscoverDevice(" + std::string(isBluetooth ? "true" : "false") + "," +
                address + "," + deviceName + ")");
}

void RecordingDeviceScreens::OnDeviceConnected(const std::string& address) {
    m_Trace.Add("DeviceMgrUI.OnDeviceConnected(" + address + ")");
}

void RecordingDeviceScreens::OnDeviceDisconnect(const std::string& address) {
    m_Trace.Add("DeviceMgrUI.OnDeviceDisconnect(" + address + ")");
}

void RecordingDeviceScreens::OnDeviceFailToConnect(const std::string& address, const std::string& reason) {
    m_Trace.Add("DeviceMgrUI.OnDeviceFailToConnect(" + address + "," + reason + ")");
}

// With no arguments the line has no parentheses either.
void RecordingDeviceScreens::Reflash() { m_Trace.Add("DeviceMgrUI.Reflash"); }

}  // namespace testsupport
