// The device manager: every MIDI device seen this run, Bluetooth LE kits found by a scan and USB
// or desktop MIDI-in devices reported by the platform, each row with its name, address and state.
// It runs the Bluetooth scan while open, connects found kits automatically, greys rows not seen
// for 5 s and keeps the top bar's device count. The input side reports to it also while it is
// closed (through CanvasScreens). Opened with DeviceMgrUI::Instance()->Show().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/framework/BaseUI.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

class DeviceMgrItem;

class DeviceMgrUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/DeviceMgrUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    // A row not connected and not reported for longer than this greys while the screen is open.
    static constexpr double kUnseenSeconds = 5.0;

    // Created hidden on first use, so that a device report can make it without showing it.
    static DeviceMgrUI* Instance();

    // Starts a scan when none runs.
    void Show() override;
    // The scan state and every row.
    void Reflash();

    void OnDiscoverDevice(bool isBluetooth, const std::string& address, const std::string& deviceName);
    void OnDeviceConnected(const std::string& address);
    void OnDeviceDisconnect(const std::string& address);
    void OnDeviceFailToConnect(const std::string& address, const std::string& reason);

    DeviceMgrItem* AddListItem(const std::string& address, const std::string& deviceName);
    void ConnectBLE(const std::string& address);
    void DisconnectBLE(const std::string& address);
    int GetConnectedCount() const;
    // The first row of that exact address, or null.
    DeviceMgrItem* Find(const std::string& address) const;

    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    // The top bar's device count (its ReflashDeviceNum); the home screen installs it.
    static inline std::function<void(int)> reflashDeviceNum;

    engine::GameObject* m_ItemTemp = nullptr;
    engine::Button* m_CloseButton = nullptr;
    engine::Button* m_Mask = nullptr;
    engine::Button* m_ScanButton = nullptr;
    engine::Text* m_ScanStateLabel = nullptr;
    engine::Text* m_ScanButtonText = nullptr;
    engine::GameObject* m_ScanStateAnim = nullptr;
    std::vector<DeviceMgrItem*> m_ItemList;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;
    void OnPadEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    void ReflashDeviceNum() const;
    // Marks a desktop MIDI-in row whose port could not be opened.
    void CheckDesktopPort(DeviceMgrItem& item) const;
    static double Now();

    static inline DeviceMgrUI* m_Instance = nullptr;
    ui::KeyActions m_KeyActions;
};
