// The core's screen services on the real screens: dialogs and notices shown and logged as plain
// text, the texture cache cleared and the main canvas matched to the width on narrow screens.
#include <gtest/gtest.h>

#include "core/AppServices.h"
#include "core/Language.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "program/CanvasScreens.h"
#include "program/HeadlessScreens.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/RightTips.h"
#include "ui/dialogs/RightTipsItem.h"
#include "ui/framework/TextureMgr.h"

namespace {

// The real screens with the log behind them, installed as the core's screen service. Installing
// happens after all members are built and removal before any is destroyed, so the service never
// points at a dead object. The log is declared before the screens that hold its address and so
// outlives them.
struct Installed {
    Installed() { AppServices::Install(&screens); }
    // The cast names the interface whose service is taken out.
    ~Installed() { AppServices::Install(static_cast<IScreenServices*>(nullptr)); }
    testsupport::ScreenTestApp app;
    program::HeadlessScreens log{/*answerQuitDialogs=*/false};
    program::CanvasScreens screens{&log};
};

TEST(CanvasScreens, ShowsAndLogsWhatTheCoreRaises) {
    Installed s;
    auto& core = AppServices::Screens();
    core.RightTipsHide();
    core.MessageBoxEnableShow();
    bool retried = false;
    // The placeholder in the text has no value to fill it: it must reach the dialog and the log
    // unchanged, which shows that the text is not used as a format. The same goes for the %s in
    // the notice below.
    core.MessageBoxShow(
        "网络错误", "连接服务器失败，是否重试？ {0}", MessageBoxType::YesOrNo, [&] { retried = true; },
        nullptr, 30);
    MessageBox* box = MessageBox::Instance();
    ASSERT_TRUE(box && box->gameObject().activeSelf());
    EXPECT_EQ(box->m_DesText->text(), "连接服务器失败，是否重试？ {0}");
    EXPECT_TRUE(
        s.app.Log().Contains(engine::LogType::Warning, "Dialog: 网络错误: 连接服务器失败，是否重试？ {0}"));
    // Return answers the question with yes and so runs the first callback.
    testsupport::ScreenWorld::Key(engine::KeyCodes::Return);
    EXPECT_TRUE(retried);

    core.RightTipsInsertMsg("设备已连接", "%s kit", 3, 0);
    // The notice is looked for in the shown list only after some frames have run.
    s.app.StepFor(0.2);
    RightTips* tips = RightTips::Instance();
    ASSERT_EQ(tips->m_ShowList.size(), 1u);
    EXPECT_EQ(tips->m_ShowList[0]->m_Content->text(), "%s kit");
    EXPECT_TRUE(s.app.Log().Contains(engine::LogType::Log, "Notice: 设备已连接: %s kit"));
}

TEST(CanvasScreens, AQuitDialogWaitsForItsAnswerWhenSomebodyCanGiveIt) {
    Installed s;
    AppServices::Screens().MessageBoxEnableShow();
    bool quit = false;
    AppServices::Screens().MessageBoxShow(
        Language::Get("NetworkErrorsTitle"), Language::Get("NetworkErrorsDesc"), MessageBoxType::Done,
        [&] { quit = true; }, nullptr, 30);
    // Half a second without input: the dialog must not answer itself, as answerQuitDialogs is
    // false.
    s.app.StepFor(0.5);
    EXPECT_FALSE(quit) << "with a window, only the player answers";
    // A hit on the pad confirms the dialog, and the callback is checked after one more frame.
    testsupport::ScreenWorld::Pad(EPad::SD);
    s.app.Step();
    EXPECT_TRUE(quit);
}

TEST(CanvasScreens, ClearsTheTexturesAndMatchesTheWidthOfNarrowScreens) {
    Installed s;
    // Puts an entry straight into the cache, so that clearing it has something to remove.
    TextureMgr::m_Textures["a.png"] = std::make_shared<engine::Texture>();
    AppServices::Screens().ClearAllTexture();
    EXPECT_TRUE(TextureMgr::m_Textures.empty());
    auto* canvas = s.app.World().MainCanvas().GetComponent<engine::Canvas>();
    // 1 matches the canvas to the height and 0 to the width; the calls below switch it over and
    // back.
    EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, 1);
    AppServices::Screens().MatchCanvasWidth(true);
    EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, 0);
    AppServices::Screens().MatchCanvasWidth(false);
    EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, 1);
}

}  // namespace
