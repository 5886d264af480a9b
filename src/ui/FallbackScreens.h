// What the program does with the screens' calls until the real screens replace it: every dialog
// and notice goes to the log, so a headless run says what it would have shown, and a dialog whose
// only answer is to quit the program quits it.
#pragma once

#include "core/ScreenServices.h"

namespace ui {

class FallbackScreens : public IScreenServices {
public:
    void MessageBoxShow(const std::string& title, const std::string& des, MessageBoxType type,
                        std::function<void()> confirm, std::function<void()> cancel, int fontSize) override;
    void RightTipsInsertMsg(const std::string& title, const std::string& content, float delayHide,
                            int msgType) override;

    // The dialogs whose confirm only quits the program (looked up in the current language).
    static bool IsQuitDialog(const std::string& title, const std::string& des);
};

}  // namespace ui
