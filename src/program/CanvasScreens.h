// The core's screen services answered by the real screens: dialogs go to MessageBox, notices to
// RightTips, the texture cache is TextureMgr, the first-use device choice is DeviceChangeUI, the
// input devices' reports go to the device manager, and the screen framework listens for input. Every
// dialog and notice is also handed to a log (the program's HeadlessScreens), so a run says in its
// log what it showed, and a headless run still answers the dialogs whose only answer is to quit.
#pragma once

#include "core/IScreenServices.h"
#include "input/IDeviceScreens.h"

namespace program {

class CanvasScreens : public IScreenServices, public IDeviceScreens {
public:
    // `log` must outlive this object; null for none. Without `askDeviceChoice` (a song played
    // directly from the command line) the first-use device choice waits for a later start.
    explicit CanvasScreens(IScreenServices* log, bool askDeviceChoice = true)
        : m_Log(log), m_AskDeviceChoice(askDeviceChoice) {}

    void MessageBoxShow(const std::string& title, const std::string& des, MessageBoxType type,
                        std::function<void()> confirm, std::function<void()> cancel, int fontSize) override;
    void MessageBoxEnableShow() override;
    void RightTipsInsertMsg(const std::string& title, const std::string& content, float delayHide,
                            int msgType) override;
    void RightTipsHide() override;
    void RegisterEvents() override;
    void ClearAllTexture() override;
    void MatchCanvasWidth(bool matchWidth) override;
    void DeviceChangeShow() override;
    bool DeviceChangeIsActive() override;

    // The device manager, made hidden by the first report.
    void OnDiscoverDevice(bool isBluetooth, const std::string& address,
                          const std::string& deviceName) override;
    void OnDeviceConnected(const std::string& address) override;
    void OnDeviceDisconnect(const std::string& address) override;
    void OnDeviceFailToConnect(const std::string& address, const std::string& reason) override;
    void Reflash() override;
    int CurSongLevelIndex() override;

private:
    IScreenServices* m_Log;
    bool m_AskDeviceChoice;
};

}  // namespace program
