// The screens in a real window (Xvfb, or SDL's offscreen driver), drawn with the build's pictures
// and the CJK font: the start screen with its logo and progress bar, a yes/no dialog in Chinese,
// a versus wait, three stacked notices and a help page with links. Each picture is kept under screenshots/
// and checked for a few facts of its pixels.
#include <gtest/gtest.h>

#include "core/Language.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/canvas/Text.h"
#include "engine/text/TextFormat.h"
#include "program/Scenes.h"
#include "support/RecordingServices.h"
#include "support/RenderRig.h"
#include "support/ScreenWorld.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/LinkSpriteText.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/RightTips.h"
#include "ui/dialogs/RightTipsItem.h"
#include "ui/play/LoadingSong.h"
#include "ui/start/Splash.h"

namespace {

using testsupport::CountDiffering;
using testsupport::Near;
using testsupport::PixelAt;
using testsupport::Rgb;

constexpr int kW = 1280, kH = 720;
// Canvas units (1920 x 1080, origin lower left) to window pixels (origin upper left).
constexpr float kScale = 1280.0f / 1920.0f;
int Px(float x) { return static_cast<int>(x * kScale); }
int Py(float y) { return static_cast<int>(kH - y * kScale); }

testsupport::TestAppOptions BuildData() {
    testsupport::TestAppOptions o;
    o.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    return o;
}

// Pixels of a window rectangle given in canvas units whose colour is near `c`.
int CountNear(const engine::Picture& p, float x0, float y0, float x1, float y1, Rgb c, int tolerance = 40) {
    int n = 0;
    for (int y = Py(y1); y < Py(y0); ++y) {
        for (int x = Px(x0); x < Px(x1); ++x) {
            if (Near(PixelAt(p, x, y), c, tolerance)) ++n;
        }
    }
    return n;
}

int Brightness(Rgb c) { return (c.r + c.g + c.b) / 3; }

// Pixels brighter than `level` in a rectangle of canvas units: text and light drawing.
int CountBright(const engine::Picture& p, float x0, float y0, float x1, float y1, int level = 170) {
    int n = 0;
    for (int y = Py(y1); y < Py(y0); ++y) {
        for (int x = Px(x0); x < Px(x1); ++x) {
            if (Brightness(PixelAt(p, x, y)) > level) ++n;
        }
    }
    return n;
}

struct Screens {
    Screens() : rig(kW, kH, BuildData()) {
        if (!rig.ok()) return;
        rig.App().Step(0.01);
        world = std::make_unique<testsupport::ScreenWorld>(rig.Runtime());
        Language::Instance()->currentLanguage = LANGUAGE::Chinese;
    }
    engine::Picture Shot(const std::string& name) {
        // Pictures load off the main thread: draw until they are all there.
        rig.Frame(name);
        rig.Renderer().Textures().Finish();
        return rig.Frame(name);
    }
    testsupport::RenderRig rig;
    std::unique_ptr<testsupport::ScreenWorld> world;
};

TEST(ScreensWindow, TheStartScreenShowsItsLogoAndProgressBar) {
    testsupport::RecordingServices services;
    testsupport::RenderRig rig(kW, kH, BuildData());
    ASSERT_TRUE(rig.ok()) << rig.error();
    ASSERT_NE(rig.Host().Font(), nullptr) << "no CJK font";
    auto& rt = rig.Runtime();
    program::RegisterScenes(rt, {ServerAndress::本机调试, /*showLogo=*/true});
    rt.LoadScene("Start");
    engine::GameObject* bar = nullptr;
    for (int i = 0; i < 300; ++i) {
        rig.App().Step(0.01);
        if (Splash::Instance() && Splash::Instance()->m_ProgressRoot &&
            Splash::Instance()->m_ProgressRoot->activeSelf()) {
            bar = Splash::Instance()->m_ProgressRoot;
            break;
        }
        if (i == 40) rig.Renderer().Textures().Finish();
    }
    ASSERT_NE(bar, nullptr) << "the bar never showed";
    // One more frame draws the bar's fill for the first time; its picture loads meanwhile.
    rig.App().Step(0.01);
    rig.Renderer().Textures().Finish();
    const engine::Picture shot = rig.Frame("start_screen");
    ASSERT_TRUE(bar->activeSelf());
    const float fill = Splash::Instance()->m_Slider->fillAmount();
    EXPECT_GT(fill, 0.2f);
    EXPECT_LT(fill, 0.9f);
    // The logo (1024 x 384 at the centre, 60 up): the word's light cyan to violet, the mark's glow.
    const int wordInk = CountNear(shot, 960 - 512 + 300, 540 + 60 - 192 + 200, 960 + 500, 540 + 60 + 192 - 60,
                                  {150, 170, 255}, 80);
    EXPECT_GT(wordInk, 3000) << "the word CHIPFALL";
    // The bar: 720 x 16 at 230 up; filled (cyan to violet) on its left part, dark on its right.
    const int filled = CountNear(shot, 960 - 360, 230, 960 - 360 + 720 * 0.15f, 246, {57, 213, 255}, 90);
    const int rest =
        CountNear(shot, 960 - 360 + 720 * (fill + 0.05f), 230, 960 + 360, 246, {57, 213, 255}, 90);
    EXPECT_GT(filled, 300) << "the filled part";
    EXPECT_LT(rest, filled / 10) << "and the rest of the track";
    // Around them the dark background.
    EXPECT_LT(Brightness(PixelAt(shot, 20, 20)), 40);
}

TEST(ScreensWindow, AYesOrNoDialogInChinese) {
    Screens s;
    ASSERT_TRUE(s.rig.ok()) << s.rig.error();
    ASSERT_NE(s.rig.Host().Font(), nullptr) << "no CJK font";
    const engine::Picture before = s.Shot("dialog_before");
    MessageBox::EnableShow();
    MessageBox::Show("删除曲包", "确定要删除“霓虹疾驰”曲包吗？\n删除后需要重新下载才能演奏。",
                     MessageBoxType::YesOrNo);
    s.rig.App().StepFor(0.3);  // the hint bar slides up
    const engine::Picture shot = s.Shot("dialog_yes_no_chinese");
    // The mask darkens what lies beneath it.
    EXPECT_LT(Brightness(PixelAt(shot, 40, 40)), Brightness(PixelAt(before, 40, 40)));
    // The panel (960 x 500 at the centre) is lighter than the mask around it.
    EXPECT_GT(Brightness(PixelAt(shot, Px(960 - 400), Py(540 - 150))),
              Brightness(PixelAt(shot, Px(200), Py(540))));
    EXPECT_GT(CountBright(shot, 960 - 300, 540 + 180, 960 + 300, 540 + 240), 300) << "the title's glyphs";
    EXPECT_GT(CountBright(shot, 960 - 420, 540 - 60, 960 + 420, 540 + 100, 150), 1500)
        << "two lines of message";
    // The confirm button (260 x 76 at -160, -250 + 40 + 42) is cyan and holds dark glyphs; cancel is grey.
    EXPECT_GT(CountNear(shot, 960 - 280, 540 - 200, 960 - 40, 540 - 150, {40, 180, 240}, 70), 1500);
    EXPECT_EQ(CountNear(shot, 960 + 40, 540 - 200, 960 + 280, 540 - 150, {40, 180, 240}, 50), 0);
    // The hint bar at the bottom names the two pads.
    EXPECT_GT(CountBright(shot, 960 - 380, 0, 960 + 380, 45, 120), 150);
}

TEST(ScreensWindow, AVersusWaitCountingItsSeconds) {
    Screens s;
    ASSERT_TRUE(s.rig.ok()) << s.rig.error();
    ASSERT_NE(s.rig.Host().Font(), nullptr) << "no CJK font";
    LoadingSong::Show(LoadingSong::TYPE::PK, nullptr, nullptr);
    s.rig.App().StepFor(2.1);
    const engine::Picture shot = s.Shot("loading_song_versus");
    EXPECT_EQ(LoadingSong::Existing()->m_DesText->text(), engine::FormatText(Language::Get("PKWaiting"), 2));
    // The panel is 760 x 300 at the centre; its message sits above the middle.
    EXPECT_GT(CountBright(shot, 960 - 340, 540 + 10, 960 + 340, 540 + 85, 150), 400)
        << "the message's glyphs";
    EXPECT_EQ(CountBright(shot, 960 - 340, 540 - 28, 960 + 340, 540 + 15, 150), 0) << "nothing below it";
    // Confirm (cyan) and cancel (grey) at the bottom, 36 above its edge; help in the upper right.
    EXPECT_GT(CountNear(shot, 960 - 280, 540 - 110, 960 - 40, 540 - 80, {40, 180, 240}, 70), 1500);
    EXPECT_EQ(CountNear(shot, 960 + 40, 540 - 110, 960 + 280, 540 - 80, {40, 180, 240}, 50), 0);
    EXPECT_GT(CountBright(shot, 960 + 380 - 70, 540 + 150 - 70, 960 + 380 - 26, 540 + 150 - 26, 150), 20)
        << "the help button's question mark";
}

TEST(ScreensWindow, ThreeStackedNotices) {
    Screens s;
    ASSERT_TRUE(s.rig.ok()) << s.rig.error();
    RightTips* tips = RightTips::Instance();
    ASSERT_NE(tips, nullptr);
    tips->Hide();
    RightTips::InsertMsg("设备已连接", "NUX DM-200 已连接");
    RightTips::InsertMsg("蓝牙",
                         "正在搜索蓝牙设备……请打开电子鼓的蓝牙，并让它靠近这台电脑，搜索会持续一分钟左右。");
    RightTips::InsertMsg("扫码加入", "用手机扫描二维码，加入玩家交流群。", 0, 1);
    s.rig.App().StepFor(1.2);
    ASSERT_EQ(tips->m_ShowList.size(), 3u);
    const engine::Picture shot = s.Shot("notices_three");
    // Each card's background is lighter than the backdrop; the cards stand in a column at the
    // right with gaps between them, the oldest on top.
    std::vector<std::pair<float, float>> cards;
    for (RightTipsItem* item : tips->m_ShowList) {
        glm::vec3 c[4];
        item->m_BG->rectTransform()->GetWorldCorners(c);
        cards.push_back({c[0].y, c[1].y});  // window pixels from the bottom
        EXPECT_GT(c[2].x, kW - 30) << "at the right edge";
        const int x = static_cast<int>((c[0].x + c[2].x) / 2);
        const int y = static_cast<int>(kH - (c[0].y + c[1].y) / 2);
        EXPECT_GT(CountDiffering(shot, x - 60, y - 20, x + 60, y + 20, PixelAt(shot, 30, y), 12), 1000);
    }
    EXPECT_GT(cards[0].first, cards[1].second) << "the first card above the second";
    EXPECT_GT(cards[1].first, cards[2].second);
    EXPECT_NEAR(cards[1].second - cards[2].second, (tips->m_ShowList[1]->SizeY()) * kScale, 2);
    // The text of the long notice wraps inside its card, and its title is in the accent colour.
    EXPECT_GT(tips->m_ShowList[1]->m_Content->rectTransform()->rect().height, 40);
    // Nothing of the column on the left half of the window.
    EXPECT_LT(CountBright(shot, 0, 0, 900, 1080), 50);
}

TEST(ScreensWindow, AHelpPageWithLinks) {
    Screens s;
    ASSERT_TRUE(s.rig.ok()) << s.rig.error();
    HelpUI::Show(Language::Get("Help_cn"), "Help_cn", 38, 30);
    HelpUI* page = HelpUI::Instance();
    ASSERT_NE(page, nullptr);
    // Scrolled to its links at the end.
    s.rig.App().StepFor(0.05);
    page->m_Content->anchoredPosition.y = 1e6f;
    page->gameObject().GetComponentInChildren<engine::ScrollRect>()->SetVerticalNormalizedPosition(0);
    s.rig.App().StepFor(0.05);
    const engine::Picture shot = s.Shot("help_page_links");
    // The link colour (#5CC8FF) on the page, in the text's area.
    const int linkInk = CountNear(shot, 960 - 700, 540 - 400, 960 + 700, 540 + 300, {92, 200, 255}, 40);
    EXPECT_GT(linkInk, 600) << "links drawn in their colour";
    EXPECT_GT(CountBright(shot, 960 - 700, 540 - 400, 960 + 700, 540 + 300, 180), 3000) << "the body text";
    EXPECT_GT(CountBright(shot, 960 - 200, 540 + 360, 960 + 200, 540 + 420), 200) << "the title";
    // The close button at the panel's upper right.
    EXPECT_GT(CountBright(shot, 960 + 750 - 90, 540 + 450 - 90, 960 + 750 - 26, 540 + 450 - 26, 200), 40);

    // The page from the top, with its pad pictures inline.
    page->m_Content->anchoredPosition.y = 0;
    s.rig.App().StepFor(0.05);
    const engine::Picture top = s.Shot("help_page_top");
    EXPECT_GT(CountNear(top, 960 - 700, 540 - 400, 960 + 700, 540 + 300, {255, 95, 162}, 60), 100)
        << "the snare's picture in the text";
}

}  // namespace
