// The one modal dialog: a title, a message and no, one or two buttons, answered by touch, keys or
// drum pads. Requests wait in a first-in-first-out queue, one box shows at a time, and nothing
// shows until the application root opens the queue. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "core/IScreenServices.h"
#include "engine/FrameLoop.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

struct MsgData {
    std::string title;
    std::string des;
    MessageBoxType type = MessageBoxType::Done;
    std::function<void()> confirm;
    std::function<void()> cancel;
    float delayHide = 0;  // > 0: the box closes by itself after that many seconds
    int fontSize = 30;
    // Given when queued: what a timer or an answer names, so it never touches a later box.
    uint64_t serial = 0;
};

class MessageBox : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/MessageBox";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();

    // Created on first use; null when the panel cannot be made.
    static MessageBox* Instance();

    // The callers' entry: queues a box without a timer.
    static void Show(const std::string& title, const std::string& des, MessageBoxType type,
                     std::function<void()> confirm = nullptr, std::function<void()> cancel = nullptr,
                     int fontSize = 30);
    // Opens the queue (the start-up's first step) and shows its head.
    static void EnableShow();

    // Longer texts are cut; control characters are written out (see engine::SafeText).
    static constexpr size_t kMaxTitleBytes = 256;
    static constexpr size_t kMaxTextBytes = 4096;

    // Queues one request with all its fields.
    void Show(MsgData msg);
    // Closes the box shown and shows the next.
    void Hide() override;
    void Show() override { BaseUI::Show(); }

    void Yes();
    void No();
    void Done();
    void OnSelect(int idx);

    void Awake() override;
    void OnDestroy() override;

    static inline std::deque<MsgData> m_MessageList;
    static inline bool isEnableShow = false;

    engine::GameObject* m_RootYesOrNo = nullptr;
    engine::GameObject* m_RootDone = nullptr;
    engine::Button* m_ButtonYes = nullptr;
    engine::Button* m_ButtonNo = nullptr;
    engine::Button* m_ButtonDone = nullptr;
    engine::Image* m_YesImg = nullptr;
    engine::Image* m_NoImg = nullptr;
    engine::Image* m_DoneImg = nullptr;
    engine::Image* m_QRCode = nullptr;
    std::array<engine::GameObject*, 3> m_SelectedPic{};
    engine::Text* m_TitleText = nullptr;
    engine::Text* m_DesText = nullptr;
    engine::Text* m_DesText2 = nullptr;
    MessageBoxType m_CurType = MessageBoxType::YesOrNo;
    int curSelected = 0;

    // The state a fresh application starts with (tests drop the queue and close it again).
    static void ResetState();

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;
    void OnPadEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    static void MakeSafe(MsgData& msg);
    void ShowHead();
    void ReflashUI(const MsgData& msg);
    // Runs the head's action and closes that box, unless the action already closed it.
    void Answer(bool confirm);
    void BuildKeyActions();

    static inline MessageBox* m_Instance = nullptr;
    static inline uint64_t s_NextSerial = 1;
    engine::FrameLoop::CallbackId m_HideTimer = 0;
    ui::KeyActions m_KeyActions;
};
