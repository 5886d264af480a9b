// The small song-loading dialog: "Loading..." while a song is prepared, or for a versus play the
// seconds spent waiting for an opponent, with confirm, cancel and help buttons. The play run's start
// hides it, and so does the home screen when it resets its start button. While it is on top it
// swallows every key and pad. Main thread only.
#pragma once

#include <functional>

#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class LoadingSong : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/LoadingSong";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    enum class TYPE { Normal = 0, PK = 1 };
    enum class STATE { WaitOtherPlayer = 0, WaitRandomJoin = 1 };
    using ConfirmDelegate = std::function<void()>;
    using CancelDelegate = std::function<void()>;
    // Where the message sits when the buttons are shown under it.
    static constexpr float kPKMessageY = 46.8f;
    // What the versus message counts from before the first fixed step.
    static constexpr int kPKFirstSeconds = 10;

    static LoadingSong* Instance();
    // The dialog when it was made already; never makes it (hiding one never shown needs nothing).
    static LoadingSong* Existing() { return m_Instance; }

    static void Show(TYPE type, ConfirmDelegate confirm, CancelDelegate cancel);
    using BaseUI::Show;

    void Awake() override;
    void OnDestroy() override;
    void FixedUpdate() override;

    engine::GameObject* m_YesOrNo = nullptr;
    engine::Button* m_ButtonYes = nullptr;
    engine::Button* m_ButtonNo = nullptr;
    engine::Button* m_ButtonHelp = nullptr;
    engine::Text* m_DesText = nullptr;
    static inline ConfirmDelegate m_Confirm;
    static inline CancelDelegate m_Cancel;
    TYPE type = TYPE::Normal;
    STATE state = STATE::WaitOtherPlayer;
    // Real seconds since start when the wait began.
    double m_Timer = 0;

protected:
    void OnKeyboardEventUI(EInputDevice, int, STInputEvent) override {}
    void OnPadEventUI(EInputDevice, int, STInputEvent) override {}

private:
    void Open(TYPE t, ConfirmDelegate confirm, CancelDelegate cancel);
    void Confirm();
    static double Now();

    static inline LoadingSong* m_Instance = nullptr;
};
