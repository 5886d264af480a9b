// The home screen in a real window (Xvfb, or SDL's offscreen driver) in the English interface: a
// grid of packages with the drum-pad hint bar at the bottom naming its pads in English. The
// picture is kept under screenshots/ and checked for a few facts of its pixels.
#include <gtest/gtest.h>

#include "core/AppServices.h"
#include "core/Language.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "library/LibraryServices.h"
#include "program/CanvasHome.h"
#include "program/CanvasScreens.h"
#include "support/RenderRig.h"
#include "support/ScreenWorld.h"
#include "ui/framework/ShortcutPads.h"
#include "ui/home/HomeUI.h"

namespace {

using testsupport::PixelAt;
using testsupport::Rgb;

constexpr int kW = 1280, kH = 720;
// Canvas units (1920 x 1080, origin lower left) to window pixels (origin upper left).
constexpr float kScale = 1280.0f / 1920.0f;

testsupport::TestAppOptions BuildData() {
    testsupport::TestAppOptions o;
    o.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    return o;
}

int Brightness(Rgb c) { return (c.r + c.g + c.b) / 3; }

struct HomeWindow {
    HomeWindow() : rig(kW, kH, BuildData()) {
        if (!rig.ok()) return;
        rig.App().Step(0.01);
        world = std::make_unique<testsupport::ScreenWorld>(rig.Runtime());
        Home::Reset();
        AppServices::Install(&screens);
        LibraryServices::Install(static_cast<ILibraryScreens*>(&home));
        Home::m_CurrentScrollView = ScrollViewType::NetLib;
        Home::m_CurrentSelectGenre = Home::kHomeGenre;
    }
    ~HomeWindow() {
        Home::Reset();
        LibraryServices::ResetAll();
        AppServices::Install(static_cast<IScreenServices*>(nullptr));
        world.reset();
    }
    testsupport::RenderRig rig;
    std::unique_ptr<testsupport::ScreenWorld> world;
    program::CanvasScreens screens{nullptr};
    program::CanvasHome home;
};

TEST(HomeWindow, TheHintBarNamesItsPadsInEnglish) {
    HomeWindow w;
    ASSERT_TRUE(w.rig.ok()) << w.rig.error();
    ASSERT_NE(w.rig.Host().Font(), nullptr) << "no font";
    Language::Instance()->currentLanguage = LANGUAGE::English;
    ASSERT_NE(BaseUI::CreatePanel<HomeUI>(HomeUI::kLayout), nullptr);
    HomeUI& ui = *HomeUI::Instance();
    ui.Show();
    std::vector<std::shared_ptr<Folder>> list;
    for (int i = 0; i < 6; ++i) {
        auto entry = std::make_shared<Folder>(FolderType::Folder);
        entry->title = "Package " + std::to_string(i + 1);
        entry->curFolder = "pkg" + std::to_string(i);
        entry->rootFolder = "/nowhere/NetDTXFiles";
        entry->genre = Home::kHomeGenre;
        entry->state = DownloadState::Done;
        list.push_back(entry);
    }
    ui.CreateItemList(HomePanelType::RootFolder, list, nullptr);
    w.rig.App().StepFor(0.5);  // the tiles pop in, the hint bar slides up
    w.rig.Renderer().Textures().Finish();
    const engine::Picture shot = w.rig.Frame("home_hint_bar_english");

    auto* pads = ui.gameObject().Find("ShortcutPads")->GetComponent<ShortcutPads>();
    ASSERT_TRUE(pads && pads->m_Text && pads->m_BG);
    EXPECT_EQ(pads->m_Text->text(),
              "OK [Snare]    Up [Low tom]    Down [Bass drum]    Left [High tom]    Right [Floor tom]");
    // The bar grew to hold the longer English words; it stands centred at the bottom.
    const float barWidth = pads->m_BG->sizeDelta.x;
    EXPECT_GT(barWidth, pads->m_LayoutWidth);
    const int left = static_cast<int>((960 - barWidth / 2) * kScale);
    const int right = static_cast<int>((960 + barWidth / 2) * kScale);
    const int top = kH - static_cast<int>(45 * kScale);
    // Glyphs (light blue on the dark bar) across most of the bar, none beyond its ends.
    int inside = 0, leftHalf = 0, outside = 0;
    for (int y = top + 4; y < kH - 2; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Rgb c = PixelAt(shot, x, y);
            const bool ink = c.b > 180 && c.r > 120 && Brightness(c) > 140;
            if (!ink) continue;
            if (x >= left && x < right) {
                ++inside;
                if (x < kW / 2) ++leftHalf;
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(inside, 600) << "the hint's glyphs";
    EXPECT_GT(leftHalf, inside / 4) << "spread over both halves of the bar";
    EXPECT_LT(leftHalf, inside * 3 / 4);
    EXPECT_EQ(outside, 0) << "no word runs past the bar's ends";
    // The bar's own colour lies between the glyphs: darker than them.
    EXPECT_LT(Brightness(PixelAt(shot, left + 4, kH - 6)), 140);
    Language::Instance()->currentLanguage = LANGUAGE::Chinese;
}

}  // namespace
