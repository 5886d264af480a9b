// The real screens behind the core's calls.
#include "program/CanvasScreens.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/RightTips.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/TextureMgr.h"
#include "ui/home/HomeUI.h"
#include "ui/settings/DeviceChangeUI.h"
#include "ui/settings/DeviceMgrUI.h"

namespace program {

// Shows the core's message boxes, tips and device events on the real screens. Messages go to m_Log
// first, when one is set, and then to the screen. Device events go to the device manager screen if
// it exists at that moment and are otherwise dropped, since nothing is queued here. The device
// choice is shown only when m_AskDeviceChoice allows it.
void CanvasScreens::MessageBoxShow(const std::string& title, const std::string& des, MessageBoxType type,
                                   std::function<void()> confirm, std::function<void()> cancel,
                                   int fontSize) {
    // The log gets the callbacks before they are moved into the box below; the two calls cannot
    // simply be swapped.
    if (m_Log) m_Log->MessageBoxShow(title, des, type, confirm, cancel, fontSize);
    MessageBox::Show(title, des, type, std::move(confirm), std::move(cancel), fontSize);
}

void CanvasScreens::MessageBoxEnableShow() { MessageBox::EnableShow(); }

void CanvasScreens::RightTipsInsertMsg(const std::string& title, const std::string& content, float delayHide,
                                       int msgType) {
    if (m_Log) m_Log->RightTipsInsertMsg(title, content, delayHide, msgType);
    RightTips::InsertMsg(title, content, delayHide, msgType);
}

void CanvasScreens::RightTipsHide() {
    if (RightTips* tips = RightTips::Instance()) tips->Hide();
}

void CanvasScreens::RegisterEvents() { BaseUI::RegisterEvents(); }

void CanvasScreens::ClearAllTexture() { TextureMgr::ClearAllTexture(); }

void CanvasScreens::MatchCanvasWidth(bool matchWidth) {
    auto* rt = engine::Runtime::TryCurrent();
    // With no runtime, no object tagged "MainCanvas" or no Canvas on it, the pointer chain ends in
    // null and the scaling stays as it is. Otherwise true sets the match value to 0, the width,
    // and false sets it to 1, the height.
    engine::GameObject* main = rt ? rt->FindWithTag("MainCanvas") : nullptr;
    if (auto* canvas = main ? main->GetComponent<engine::Canvas>() : nullptr)
        canvas->matchWidthOrHeight = matchWidth ? 0.0f : 1.0f;
}

void CanvasScreens::DeviceChangeShow() {
    if (!m_AskDeviceChoice) {
        // The song's run owns the screen and the pads; a dialog over it would take the drummer's hits.
        engine::Log::Info("Device choice left for a later start");
        // The request is dropped, not remembered: the dialog needs another call made while the
        // flag is set.
        return;
    }
    // The "shown" line is logged only when there is a dialog to show, so its absence from the log
    // can also mean that no instance existed.
    if (DeviceChangeUI* choice = DeviceChangeUI::Instance()) {
        choice->Show();
        engine::Log::Info("Device choice shown");
    }
}

bool CanvasScreens::DeviceChangeIsActive() { return DeviceChangeUI::IsActive(); }

void CanvasScreens::OnDiscoverDevice(bool isBluetooth, const std::string& address,
                                     const std::string& deviceName) {
    if (DeviceMgrUI* mgr = DeviceMgrUI::Instance()) mgr->OnDiscoverDevice(isBluetooth, address, deviceName);
}

void CanvasScreens::OnDeviceConnected(const std::string& address) {
    if (DeviceMgrUI* mgr = DeviceMgrUI::Instance()) mgr->OnDeviceConnected(address);
}

void CanvasScreens::OnDeviceDisconnect(const std::string& address) {
    if (DeviceMgrUI* mgr = DeviceMgrUI::Instance()) mgr->OnDeviceDisconnect(address);
}

void CanvasScreens::OnDeviceFailToConnect(const std::string& address, const std::string& reason) {
    if (DeviceMgrUI* mgr = DeviceMgrUI::Instance()) mgr->OnDeviceFailToConnect(address, reason);
}

void CanvasScreens::Reflash() {
    if (DeviceMgrUI* mgr = DeviceMgrUI::Instance()) mgr->Reflash();
}

// Read from a static, so it answers without a home screen.
int CanvasScreens::CurSongLevelIndex() { return HomeUI::m_CurSongLevelIndex; }

}  // namespace program
