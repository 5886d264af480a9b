// The log of the screens' calls: every dialog and notice goes to the log as plain text, so a run
// says what it showed, and (unless told otherwise) a dialog whose only answer is to quit the program
// quits it, for a headless run where nobody can answer.
#pragma once

#include "core/IScreenServices.h"

namespace program {

class HeadlessScreens : public IScreenServices {
public:
    explicit HeadlessScreens(bool answerQuitDialogs = true) : m_AnswerQuitDialogs(answerQuitDialogs) {}

    void MessageBoxShow(const std::string& title, const std::string& des, MessageBoxType type,
                        std::function<void()> confirm, std::function<void()> cancel, int fontSize) override;
    void RightTipsInsertMsg(const std::string& title, const std::string& content, float delayHide,
                            int msgType) override;

    // The dialogs whose confirm only quits the program (looked up in the current language).
    static bool IsQuitDialog(const std::string& title, const std::string& des);

private:
    bool m_AnswerQuitDialogs;
};

}  // namespace program
