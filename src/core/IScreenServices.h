// What the application core calls of the screens (dialogs, notices, the home screen, the first-run
// device choice, pictures). The screens fill it in when they exist; until then nothing happens.
#pragma once

#include <functional>
#include <string>

// Quorrel: the layout's QR-code picture beside the message, with the one button of Done.
enum class MessageBoxType : int { None = 0, YesOrNo = 1, Done = 2, Quorrel = 3 };

class IScreenServices {
public:
    virtual ~IScreenServices() = default;

    // Queues a modal dialog; shown one at a time, in arrival order, once showing is enabled.
    virtual void MessageBoxShow(const std::string& /*title*/, const std::string& /*des*/,
                                MessageBoxType /*type*/, std::function<void()> /*confirm*/,
                                std::function<void()> /*cancel*/, int /*fontSize*/ = 30) {}
    virtual void MessageBoxEnableShow() {}
    // Short notice at the right edge; callable from any thread.
    virtual void RightTipsInsertMsg(const std::string& /*title*/, const std::string& /*content*/,
                                    float /*delayHide*/, int /*msgType*/) {}
    virtual void RightTipsHide() {}
    virtual void HomeShow() {}
    // The first-run drum-kit choice; stores "DeviceChange" when it closes.
    virtual void DeviceChangeShow() {}
    virtual bool DeviceChangeIsActive() { return false; }
    // Screen framework listeners for "KeyboardEventUI" and "PadEventUI".
    virtual void RegisterEvents() {}
    virtual void ClearAllTexture() {}
    // The main canvas matches the screen's width (screens narrower than 16:9), or else its height.
    virtual void MatchCanvasWidth(bool /*matchWidth*/) {}
    // Index of the selected level of the selected song on the home screen.
    virtual int CurSongLevelIndex() { return 0; }
};
