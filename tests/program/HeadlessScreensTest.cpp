// The program's stand-in for the screens: dialogs and notices go to the log as plain text, and only
// a dialog whose one answer is to quit gets that answer.
#include <gtest/gtest.h>

#include "core/Language.h"
#include "core/Loom.h"
#include "net/SocketClient4.h"
#include "program/HeadlessScreens.h"
#include "support/TestApp.h"

namespace {

// Shows dialogs through HeadlessScreens and tells from a flag whether the answer ran, and from the
// log what was written. The fixture puts the language texts and Loom in place first, and its
// helper steps two frames so that an answer has time to run before the flag is read. A dialog that
// isn't a quit dialog leaves the flag false.
struct Screens {
    Screens() {
        app.Runtime().CreateObject("Language").AddComponent<Language>();
        Loom::Initialize();
    }
    // Shows a dialog whose button sets `pressed`, then lets two frames run.
    bool Pressed(const std::string& title, const std::string& des) {
        bool pressed = false;
        screens.MessageBoxShow(
            title, des, MessageBoxType::Done, [&pressed] { pressed = true; }, nullptr, 30);
        app.Step(0.01);
        app.Step(0.01);
        return pressed;
    }
    testsupport::TestApp app;
    program::HeadlessScreens screens;
};

TEST(HeadlessScreens, LogsEachDialogAndNoticeAsPlainText) {
    Screens s;
    // Braces and percent signs would be taken for placeholders if these texts were used as a
    // format string; they have to reach the log unchanged.
    EXPECT_FALSE(s.Pressed("Title {0} %s", "text {} %n"));
    EXPECT_TRUE(s.app.LogCapture().Contains(engine::LogType::Warning, "Dialog: Title {0} %s: text {} %n"));
    s.screens.RightTipsInsertMsg("Device {0}", "connected", 2, 0);
    EXPECT_TRUE(s.app.LogCapture().Contains(engine::LogType::Log, "Notice: Device {0}: connected"));
}

TEST(HeadlessScreens, RunsTheAnswerOfADialogThatOnlyQuitsInEitherLanguage) {
    for (LANGUAGE language : {LANGUAGE::Chinese, LANGUAGE::English}) {
        SCOPED_TRACE(LanguageName(language));
        Screens s;
        // The language is set before any text is fetched, so the dialog and the comparison use the
        // same language.
        Language::Instance()->currentLanguage = language;
        EXPECT_TRUE(s.Pressed(Language::Get("NetworkErrorsTitle"), Language::Get("NetworkErrorsDesc")));
        EXPECT_TRUE(s.Pressed(Language::Get("TimeZoneErrTitle"), Language::Get("TimeZoneErrDesc")));
        EXPECT_FALSE(s.Pressed(Language::Get("NetworkErrorsTitle"), SocketClient4::connectFailedText))
            << "its answer retries: nobody is there to ask for that";
        // The title is the same as in the first dialog, which did get its answer, so the title
        // alone doesn't make a quit dialog.
        EXPECT_FALSE(s.Pressed(Language::Get("NetworkErrorsTitle"), Language::Get("TurnOffFirewall")));
        EXPECT_FALSE(s.Pressed(Language::Get("UpdateTitle"), Language::Get("UpdateDesc")))
            << "its answer opens a web page as well";
    }
}

TEST(HeadlessScreens, WithoutTheLanguageTablesNoDialogCountsAsAQuitDialog) {
    // The app is built by hand because the fixture would add the Language component, which has to
    // be absent here.
    testsupport::TestApp app;
    Loom::Initialize();
    EXPECT_FALSE(program::HeadlessScreens::IsQuitDialog("", ""));
}

}  // namespace
