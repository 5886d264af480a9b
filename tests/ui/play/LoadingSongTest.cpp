// The song-loading dialog: its two faces, the versus wait's count and its local-song text, the
// confirm button that works once a wait, cancel and help, the keys and pads it swallows, and the
// run start that takes it away.
#include <gtest/gtest.h>

#include "core/Language.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextFormat.h"
#include "game/IRunScreens.h"
#include "net/VS.h"
#include "program/CanvasRunScreens.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/play/LoadingSong.h"

namespace {

using testsupport::ScreenWorld;

struct Rig {
    ~Rig() {
        VS::IsLocalPK = false;
        LoadingSong::m_Confirm = nullptr;
        LoadingSong::m_Cancel = nullptr;
    }
    LoadingSong& ui() { return *LoadingSong::Existing(); }
    bool Shown(const engine::Component* c) { return c && c->gameObject().activeInHierarchy(); }
    // A click the way a player makes it: through the pointer, so a button that takes no clicks
    // stays silent.
    void Click(const engine::Component* c) {
        app.World().Layout();
        app.World().Click(c->gameObject());
    }
    std::string Message() { return ui().m_DesText->text(); }
    testsupport::ScreenTestApp app;
};

std::string Waiting(const char* key, int seconds) { return engine::FormatText(Language::Get(key), seconds); }

TEST(LoadingSong, ShowsLoadingAloneOrAVersusWaitWithItsButtons) {
    Rig r;
    LoadingSong::Show(LoadingSong::TYPE::PK, nullptr, nullptr);
    ASSERT_NE(LoadingSong::Existing(), nullptr);
    EXPECT_EQ(ScreenWorld::Stack().front(), "LoadingSong");
    EXPECT_TRUE(r.Shown(r.ui().m_ButtonHelp));
    EXPECT_TRUE(r.Shown(r.ui().m_ButtonYes));
    EXPECT_TRUE(r.Shown(r.ui().m_ButtonNo));
    EXPECT_EQ(r.Message(), Waiting("PKWaiting", 10));
    EXPECT_FLOAT_EQ(r.ui().m_DesText->rectTransform()->anchoredPosition.y, LoadingSong::kPKMessageY);

    // Shown again for an ordinary song, the same dialog drops the versus face.
    LoadingSong::Show(LoadingSong::TYPE::Normal, nullptr, nullptr);
    EXPECT_EQ(r.Message(), "Loading...");
    EXPECT_FALSE(r.Shown(r.ui().m_ButtonHelp));
    EXPECT_FALSE(r.Shown(r.ui().m_ButtonYes));
    EXPECT_FLOAT_EQ(r.ui().m_DesText->rectTransform()->anchoredPosition.y, 0);
    r.app.StepFor(1.5);
    EXPECT_EQ(r.Message(), "Loading...") << "only a versus wait counts";
}

TEST(LoadingSong, CountsTheWaitInWholeSecondsWithTheLocalSongText) {
    struct Case {
        bool local;
        const char* key;
    };
    for (const Case& c : {Case{false, "PKWaiting"}, Case{true, "PKLocalWaiting"}}) {
        Rig r;
        VS::IsLocalPK = c.local;
        LoadingSong::Show(LoadingSong::TYPE::PK, nullptr, nullptr);
        EXPECT_EQ(r.Message(), Waiting("PKWaiting", 10)) << "before the first step";
        r.app.StepFor(0.1);
        EXPECT_EQ(r.Message(), Waiting(c.key, 0));
        r.app.StepFor(1.0);
        EXPECT_EQ(r.Message(), Waiting(c.key, 1));
        r.app.StepFor(1.0);
        EXPECT_EQ(r.Message(), Waiting(c.key, 2));
        // Hidden, the dialog stops counting.
        r.ui().Hide();
        r.app.StepFor(2.0);
        EXPECT_EQ(r.Message(), Waiting(c.key, 2));
    }
}

TEST(LoadingSong, ConfirmWorksOnceAWaitAndRestartsTheCount) {
    Rig r;
    int confirms = 0, cancels = 0;
    LoadingSong::Show(
        LoadingSong::TYPE::PK, [&] { ++confirms; }, [&] { ++cancels; });
    r.app.StepFor(3.0);
    ASSERT_EQ(r.Message(), Waiting("PKWaiting", 3));
    r.Click(r.ui().m_ButtonYes);
    r.Click(r.ui().m_ButtonYes);
    EXPECT_EQ(confirms, 1);
    r.app.Step(0.02);
    EXPECT_EQ(r.Message(), Waiting("PKWaiting", 0)) << "the confirm starts the wait anew";

    // Cancel runs each time and leaves the dialog to whoever asked.
    r.Click(r.ui().m_ButtonNo);
    r.Click(r.ui().m_ButtonNo);
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(r.ui().gameObject().activeSelf());

    // The next wait takes a confirm again.
    LoadingSong::Show(
        LoadingSong::TYPE::PK, [&] { ++confirms; }, nullptr);
    r.Click(r.ui().m_ButtonYes);
    EXPECT_EQ(confirms, 2);
    // Without actions the buttons do nothing.
    LoadingSong::Show(LoadingSong::TYPE::PK, nullptr, nullptr);
    r.Click(r.ui().m_ButtonYes);
    r.Click(r.ui().m_ButtonNo);
    EXPECT_EQ(confirms, 2);
    EXPECT_EQ(cancels, 2);
}

TEST(LoadingSong, HelpOpensTheVersusPage) {
    Rig r;
    LoadingSong::Show(LoadingSong::TYPE::PK, nullptr, nullptr);
    r.Click(r.ui().m_ButtonHelp);
    ASSERT_NE(HelpUI::Instance(), nullptr);
    EXPECT_EQ(ScreenWorld::Stack().front(), "HelpUI");
    EXPECT_EQ(HelpUI::Instance()->m_Title->text(), Language::Get("PK_cn"));
}

TEST(LoadingSong, SwallowsKeysAndPadsUntilTheRunStartHidesIt) {
    Rig r;
    std::vector<std::string> answers;
    MessageBox::EnableShow();
    MessageBox::Show(
        "t", "d", MessageBoxType::YesOrNo, [&] { answers.push_back("yes"); },
        [&] { answers.push_back("no"); });
    LoadingSong::Show(LoadingSong::TYPE::Normal, nullptr, nullptr);
    ASSERT_EQ(ScreenWorld::Stack().front(), "LoadingSong");
    for (int key : {engine::KeyCodes::Escape, engine::KeyCodes::Return, engine::KeyCodes::Space})
        ScreenWorld::Key(key);
    ScreenWorld::Pad(EPad::SD);
    r.app.StepFor(0.2);
    EXPECT_TRUE(answers.empty());

    // The run's start hides the dialog (and tells the screens below).
    struct Below : IRunScreens {
        int hides = 0;
        void LoadingSongHide() override { ++hides; }
    } below;
    {
        program::CanvasRunScreens screens(below);
        static_cast<IRunScreens&>(screens).LoadingSongHide();
    }
    EXPECT_EQ(below.hides, 1);
    EXPECT_FALSE(r.ui().gameObject().activeSelf());
    EXPECT_EQ(ScreenWorld::Stack().front(), "MessageBox");
    ScreenWorld::Key(engine::KeyCodes::Return);
    EXPECT_EQ(answers, std::vector<std::string>{"yes"});
}

}  // namespace
