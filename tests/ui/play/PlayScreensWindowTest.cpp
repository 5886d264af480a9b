// The in-game overlay with its panel open, the loading curtain and the results screen with its
// grade, drawn in a real window (Xvfb, else SDL's offscreen driver) with the build's pictures. Each
// frame is kept under build/screenshots/ and checked where its parts must show.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/render/Sprite.h"
#include "engine/window/WindowHost.h"
#include "game/GameRules.h"
#include "game/PlayerData.h"
#include "support/GlTestWindow.h"
#include "support/ScreenWorld.h"
#include "support/TestApp.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/play/LoadingUI.h"
#include "ui/play/PlayCtrlUI.h"
#include "ui/play/RecordingPlayRun.h"
#include "ui/results/SettlementUI.h"

namespace {

using testsupport::CountDiffering;
using testsupport::PixelAt;
using testsupport::Rgb;

constexpr int kWidth = 1280, kHeight = 720;

int Light(Rgb c) { return std::max({c.r, c.g, c.b}); }

// Pixels of the rectangle [x0, x1) x [y0, y1) that differ between two pictures of one size.
int Changed(const engine::Picture& a, const engine::Picture& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) n += testsupport::Near(PixelAt(a, x, y), PixelAt(b, x, y), 24) ? 0 : 1;
    }
    return n;
}
int Saturation(Rgb c) { return Light(c) - std::min({c.r, c.g, c.b}); }

struct Window {
    Window() {
        testsupport::UseOffscreenWithoutDisplay();
        testsupport::TestAppOptions o;
        o.dataFolder = CHIPFALL_BUILD_DATA_DIR;
        o.screenWidth = kWidth;
        o.screenHeight = kHeight;
        app = std::make_unique<testsupport::TestApp>(o);
        world = std::make_unique<testsupport::ScreenWorld>(app->Runtime());
        engine::WindowHost::Options w;
        w.window.title = "chipfall screens";
        w.window.width = kWidth;
        w.window.height = kHeight;
        w.window.resizable = false;
        host = engine::WindowHost::Open(app->Runtime(), w, error);
        if (host) app->Runtime().Loop().SetVSyncCount(0);
    }
    ~Window() {
        PlayCtrlUI::m_Run.reset();
        host.reset();
        world.reset();
        app.reset();
    }
    engine::Picture Shot(const std::string& name) {
        engine::Picture out;
        host->RequestScreenshot(testsupport::GlTestWindow::ShotPath(name),
                                [&](bool, const engine::Picture& p) { out = p; });
        app->Step(0.02);
        return out;
    }
    // A lit backdrop under the screens, as a play scene would be.
    void Backdrop() {
        auto& o = app->Runtime().CreateObject("Backdrop", &world->MainCanvas());
        o.AddComponent<engine::RectTransform>().StretchToParent();
        o.AddComponent<engine::Image>().color = {0.2f, 0.5f, 0.3f, 1};
    }

    std::unique_ptr<testsupport::TestApp> app;
    std::unique_ptr<testsupport::ScreenWorld> world;
    std::unique_ptr<engine::WindowHost> host;
    std::string error;
};

TEST(PlayScreensWindow, OverlayWithItsPanelOpenDuringPlay) {
    Window w;
    if (!w.host) GTEST_SKIP() << "no window here: " << w.error;
    auto run = std::make_shared<RecordingPlayRun>();
    run->dtxLabel = "EXTREME";
    PlayCtrlUI::m_Run = run;
    PlayCtrlUI& ui = *PlayCtrlUI::Instance();
    ui.Show();
    w.app->StepFor(0.1, 0.02);
    const engine::Picture closed = w.Shot("overlay-closed");
    ui.OnShowCtrl();
    ui.OnSetComboNum(27);
    ui.OnSetScoreNum(5400);
    w.app->StepFor(0.5, 0.02);
    const engine::Picture open = w.Shot("overlay-open");
    ASSERT_TRUE(open.ok());
    ASSERT_EQ(open.width, kWidth);
    ASSERT_TRUE(closed.ok());
    // The panel (300 of 1920 canvas units wide) slides over the right edge when it opens.
    const int panelX = kWidth - kWidth * 300 / 1920 + 10;
    EXPECT_GT(Changed(closed, open, panelX, 10, kWidth - 10, kHeight - 90), 20000);
    // The combo and the score are drawn in the upper middle only once there is a combo.
    EXPECT_GT(Changed(closed, open, kWidth / 2 - 120, kHeight * 30 / 100 - 100, kWidth / 2 + 120,
                      kHeight * 30 / 100 + 90),
              1500);
    // The status line sits left of the panel while it is open.
    EXPECT_GT(Changed(closed, open, kWidth - 560, kHeight / 2 - 80, kWidth - 230, kHeight / 2 + 80), 1000);
    // The level label shows only while the panel is closed.
    EXPECT_GT(Changed(closed, open, kWidth - 140, 15, kWidth - 20, 50), 200);
}

TEST(PlayScreensWindow, CurtainComesDownOverThePlay) {
    Window w;
    if (!w.host) GTEST_SKIP() << "no window here: " << w.error;
    w.Backdrop();
    w.app->Step(0.02);
    LoadingUI& curtain = *LoadingUI::Instance();
    struct Holder : engine::Component {};
    auto& host = w.app->Runtime().CreateObject("Host").AddComponent<Holder>();
    host.StartCoroutine(curtain.Show(LoadingType::Normal, ""));
    w.app->StepFor(0.14, 0.02);
    const engine::Picture half = w.Shot("curtain-half");
    w.app->StepFor(0.3, 0.02);
    const engine::Picture down = w.Shot("curtain-down");
    ASSERT_TRUE(half.ok() && down.ok());
    const Rgb mid = PixelAt(half, kWidth / 2, kHeight / 3);
    EXPECT_GT(mid.g, 20) << "half way the play still shows through";
    EXPECT_LT(mid.g, 120);
    EXPECT_LT(Light(PixelAt(down, kWidth / 2, kHeight / 3)), 10) << "closed, the curtain is black";
    // The scrolling band's words at the bottom.
    EXPECT_GT(CountDiffering(down, 0, kHeight - 70, kWidth, kHeight - 20, {0, 0, 0}, 60), 2000);
}

TEST(PlayScreensWindow, ResultsWithTheirGrade) {
    Window w;
    if (!w.host) GTEST_SKIP() << "no window here: " << w.error;
    GameRules::Reset();
    nlohmann::json config;
    config["globalPara"] = nlohmann::json::object();
    config["Judge"] = {{"Miss", 150}, {"Good", 100}, {"Perfect", 50}};
    config["Score"] = {{"Miss", 0}, {"Good", 50}, {"Perfect", 100}, {"FeverGood", 10}, {"FeverPerfect", 20}};
    config["Settlement"] = {{"SS", 95}, {"S", 90}, {"A", 80}, {"B", 70}, {"C", 60}};
    ASSERT_EQ(GameRules::SetGameRules(config), std::nullopt);
    const SettlementUI::Services saved = SettlementUI::Hooks();
    SettlementUI::Hooks().songTitle = [] { return std::string("Neon Rush"); };
    SettlementUI::Hooks().sendEvent = [](const std::string&) {};
    PlayerData stats;
    stats.score = 9120;
    stats.feverScore = 640;
    stats.fullCredit = 10000;
    stats.perfectNum = 212;
    stats.goodNum = 31;
    stats.missNum = 9;
    stats.maxComboNum = 140;
    stats.m_Accurate = 92.4f;
    stats.m_Stable = 77.8f;
    SettlementUI& ui = *SettlementUI::Instance();
    ui.Show(
        stats, [] {}, [] {});
    w.app->StepFor(5.0, 0.02);
    const engine::Picture shot = w.Shot("results-grade");
    SettlementUI::Hooks() = saved;
    GameRules::Reset();
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(ui.gradeImg->sprite->texture->name, "UI/SettlementPanel/S");
    // The grade medal: strongly coloured pixels where the layout puts it.
    glm::vec2 c = w.world->CentreOf(ui.gradeImg->gameObject());
    const int gx = static_cast<int>(c.x), gy = kHeight - 1 - static_cast<int>(c.y);
    int coloured = 0;
    for (int y = gy - 60; y < gy + 60; y += 3) {
        for (int x = gx - 60; x < gx + 60; x += 3) coloured += Saturation(PixelAt(shot, x, y)) > 80 ? 1 : 0;
    }
    EXPECT_GT(coloured, 300);
    // The score counted up to score + bonus, drawn at the top.
    EXPECT_EQ(ui.scoreText->text(), "9760");
    glm::vec2 s = w.world->CentreOf(ui.scoreText->gameObject());
    const int sx = static_cast<int>(s.x), sy = kHeight - 1 - static_cast<int>(s.y);
    EXPECT_GT(CountDiffering(shot, sx - 150, sy - 25, sx + 150, sy + 25, PixelAt(shot, 5, sy), 60), 500);
}

}  // namespace
