// The loading curtain: how long it takes to close and open by kind, the opponent's name line, the
// band's scroll, and the keys and pads it swallows while it is on top.
#include <gtest/gtest.h>

#include "core/Language.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/play/LoadingUI.h"

namespace {

using testsupport::ScreenWorld;

// Runs a curtain task on a component of its own and reports when it has ended.
struct Curtain {
    // The task's owner is an object apart from the curtain, so it stays active when HideCurtain
    // switches the curtain's own object off.
    Curtain() : host(app.Runtime().CreateObject("Host").AddComponent<Holder>()) {}
    struct Holder : engine::Component {};
    LoadingUI& ui() { return *LoadingUI::Instance(); }
    engine::TaskId Start(engine::Task task) { return host.StartCoroutine(std::move(task)); }
    bool Running(engine::TaskId id) { return app.Runtime().Loop().Tasks().IsRunning(id); }
    // Seconds until the task ends, in steps of 0.01 s.
    double Duration(engine::Task task) {
        const engine::TaskId id = Start(std::move(task));
        double t = 0;
        // The five-second limit keeps a task that never ends from hanging the test. It then
        // returns about 5, which fails the duration checks below.
        while (Running(id) && t < 5) {
            app.Step(0.01);
            t += 0.01;
        }
        return t;
    }
    // Declared before host, because host's initializer creates its object through app.
    testsupport::ScreenTestApp app;
    Holder& host;
};

TEST(LoadingUI, ClosesAndOpensInTheTimesOfItsKind) {
    struct Case {
        LoadingType type;
        double in, out;  // seconds
    };
    for (const Case& c : {Case{LoadingType::Normal, 0.3, 0.5}, Case{LoadingType::PK, 1.0, 1.0},
                          Case{LoadingType::Photobomb, 1.0, 1.0}}) {
        // A new app for each kind, so the closing time is measured from a curtain no other kind
        // has used.
        Curtain k;
        // The tolerance of 0.025 s is two and a half of Duration's steps, enough for a start or
        // end that falls one step late.
        EXPECT_NEAR(k.Duration(k.ui().Show(c.type, "Rival")), c.in, 0.025) << static_cast<int>(c.type);
        EXPECT_TRUE(k.ui().gameObject().activeSelf());
        if (c.type == LoadingType::Normal) {
            EXPECT_FLOAT_EQ(k.ui().m_Mask->color.a, 1);
        } else {
            EXPECT_TRUE(k.ui().m_PhotobombAnim->gameObject().activeSelf());
        }
        EXPECT_NEAR(k.Duration(k.ui().HideCurtain()), c.out, 0.025) << static_cast<int>(c.type);
        EXPECT_FALSE(k.ui().gameObject().activeSelf());
        // Both the mask and the animation must be off afterwards, whichever of the two this kind
        // used.
        EXPECT_FALSE(k.ui().m_Mask->gameObject().activeSelf());
        EXPECT_FALSE(k.ui().m_PhotobombAnim->gameObject().activeSelf());
    }
}

TEST(LoadingUI, NamesTheOpponentAsPlainText) {
    Curtain k;
    // No step follows, so the name has to be in place by the time Start returns.
    k.Start(k.ui().Show(LoadingType::Photobomb, "<color=red>Rival"));
    EXPECT_EQ(k.ui().m_OtherNickname->text(), "<color=red>Rival\xE3\x80\x80" + Language::Get("PKJoin"));
    EXPECT_FALSE(k.ui().m_OtherNickname->settings().richText);
}

TEST(LoadingUI, SwallowsKeysAndPadsWhileOnTop) {
    Curtain k;
    // A question under the curtain would take these keys and pads if they got through.
    std::vector<std::string> answers;
    // The question goes up first so that it lies below the curtain in the input stack.
    MessageBox::EnableShow();
    MessageBox::Show(
        "t", "d", MessageBoxType::YesOrNo, [&] { answers.push_back("yes"); },
        [&] { answers.push_back("no"); });
    k.Start(k.ui().Show(LoadingType::Normal, ""));
    // 0.1 s is less than the 0.3 s a normal curtain takes to close, so the keys arrive while it is
    // still closing.
    k.app.StepFor(0.1);
    ASSERT_EQ(ScreenWorld::Stack().front(), "LoadingUI");
    for (int key : {engine::KeyCodes::Escape, engine::KeyCodes::Return, engine::KeyCodes::Space})
        ScreenWorld::Key(key);
    ScreenWorld::Pad(EPad::SD);
    ScreenWorld::Pad(EPad::BD);
    // By now the curtain has long closed, and it stays up until HideCurtain runs.
    k.app.StepFor(0.5);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(ScreenWorld::Stack().front(), "LoadingUI");
    EXPECT_TRUE(k.ui().gameObject().activeSelf());
    k.Start(k.ui().HideCurtain());
    // Longer than the 0.5 s opening. The single "yes" below shows that the question could take
    // keys all along and got none earlier.
    k.app.StepFor(0.6);
    EXPECT_EQ(ScreenWorld::Stack().front(), "MessageBox");
    ScreenWorld::Key(engine::KeyCodes::Return);
    EXPECT_EQ(answers, std::vector<std::string>{"yes"});
}

TEST(LoadingUI, BandMovesOneBandWidthASecond) {
    Curtain k;
    k.Start(k.ui().Show(LoadingType::Normal, ""));
    const auto* band = k.ui().m_TextScroll1->rectTransform();
    const float width = band->sizeDelta.x;
    const float before = k.ui().m_BandOffset;
    k.app.StepFor(0.5);
    EXPECT_NEAR(k.ui().m_BandOffset - before, 0.5f, 0.03f);
    // Only the fraction of the offset places the bands. At 1.25 the first stands at -0.25 widths
    // and the second at 0.75, so they stay one width apart.
    const float frac = k.ui().m_BandOffset - std::floor(k.ui().m_BandOffset);
    EXPECT_NEAR(band->anchoredPosition.x, -frac * width, 0.01f);
    EXPECT_NEAR(k.ui().m_TextScroll2->rectTransform()->anchoredPosition.x, (1 - frac) * width, 0.01f);
}

}  // namespace
