// The log stands in for the dialogs and notices.
#include "program/HeadlessScreens.h"

#include <utility>

#include "core/Language.h"
#include "core/Loom.h"
#include "engine/Log.h"

namespace program {

namespace {

// Title and text keys of the dialogs whose one button quits the program and does nothing else.
constexpr const char* kQuitDialogs[][2] = {
    {"NetworkErrorsTitle", "NetworkErrorsDesc"},
    {"TimeZoneErrTitle", "TimeZoneErrDesc"},
};

}  // namespace

bool HeadlessScreens::IsQuitDialog(const std::string& title, const std::string& des) {
    // Without the tables every text reads as empty and would match.
    if (!Language::Instance()) return false;
    for (const auto& keys : kQuitDialogs) {
        const std::string quitTitle = Language::Get(keys[0]);
        if (!quitTitle.empty() && title == quitTitle && des == Language::Get(keys[1])) return true;
    }
    return false;
}

void HeadlessScreens::MessageBoxShow(const std::string& title, const std::string& des,
                                     MessageBoxType /*type*/, std::function<void()> confirm,
                                     std::function<void()> /*cancel*/, int /*fontSize*/) {
    // Texts are passed on as they are: never as a format.
    engine::Log::Warning("Dialog: " + title + ": " + des);
    if (!m_AnswerQuitDialogs || !confirm || !IsQuitDialog(title, des)) return;
    engine::Log::Warning("Dialog: nobody can answer it here; the program quits");
    // As the dialog's button would, on the main thread in a later frame.
    Loom::Initialize();
    Loom::QueueOnMainThread(std::move(confirm));
}

void HeadlessScreens::RightTipsInsertMsg(const std::string& title, const std::string& content,
                                         float /*delayHide*/, int /*msgType*/) {
    engine::Log::Info("Notice: " + title + ": " + content);
}

}  // namespace program
