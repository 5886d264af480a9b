// The two-drum scene's band of cells (the grid for the screen's width, the four sweeps in turn,
// the middle-outwards order) and its two buttons (bass drum first, heights from the bottom).
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "charts/EnumConverter.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/input/PointerInput.h"
#include "engine/scene/Rotation.h"
#include "scenes/CanvasSceneWorld.h"
#include "scenes/GameScene4.h"
#include "scenes/TaiGuTopBG.h"
#include "scenes/TaiGuTouch.h"

namespace {

// Only the size differs from the default options; the tests use it to vary the canvas width and
// the pixel scale.
testsupport::TestAppOptions Screen(int w, int h) {
    testsupport::TestAppOptions options;
    options.screenWidth = w;
    options.screenHeight = h;
    return options;
}

// Builds the smallest band the grid code can work on: a rect with its pivot at the lower left and
// one template child with an Image. The child exists before TaiGuTopBG is added, so the component
// finds it when the first Step starts it; m_CellList is filled only from then on.
TaiGuTopBG& Band(engine::Runtime& rt) {
    auto& band = rt.CreateObject("TopBG");
    auto& rect = band.AddComponent<engine::RectTransform>();
    rect.pivot = {0, 0};
    auto& cell = rt.CreateObject("cell", &band);
    cell.AddComponent<engine::RectTransform>();
    cell.AddComponent<engine::Image>();
    return band.AddComponent<TaiGuTopBG>();
}

glm::vec3 CellAt(const TaiGuTopBG& bg, size_t i) {
    return bg.m_CellList.at(i).img->transform().localPosition();
}

}  // namespace

TEST(TwoDrumBand, TheGridCoversTheCanvasWidthInTwoCentredRows) {
    // The expected numbers follow from the canvas being 1080 units high. 2400x1080 is 2400 units
    // wide, 2400 / 104 = 23.08, so 24 columns are needed to cover it. They span 2496, stick out 48
    // on either side, and the first centre lies at -48 + 52 = 4. 3840x2160 shrinks to 1920 units
    // and so gives the same grid as 1920x1080.
    struct Case {
        int w, h;
        int columns;
        glm::vec3 cell0, cell1;  // cell 0 and the first of the second row
    };
    const Case cases[] = {
        {1920, 1080, 19, {24, 48, 0}, {24, 152, 0}},
        {2400, 1080, 24, {4, 48, 0}, {4, 152, 0}},
        {3840, 2160, 19, {24, 48, 0}, {24, 152, 0}},
        {1440, 1080, 14, {44, 48, 0}, {44, 152, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        testsupport::TestApp app(Screen(c.w, c.h));
        TaiGuTopBG& bg = Band(app.Runtime());
        // The band's start runs in this step and builds the grid; before it there is nothing to
        // compare.
        app.Runtime().Step(0.01);
        EXPECT_EQ(bg.m_Column, c.columns);
        EXPECT_EQ(bg.m_Row, 2);
        EXPECT_EQ(bg.m_Spacing, 104);
        EXPECT_EQ(bg.m_CellSize, 100);
        // An ASSERT, since the lines below index into the second row.
        ASSERT_EQ(bg.m_CellList.size(), static_cast<size_t>(2 * c.columns));
        EXPECT_EQ(bg.m_CellList[0].img->gameObject().name(), "cell") << "the template is cell 0";
        EXPECT_EQ(CellAt(bg, 0), c.cell0);
        // Cells are stored row by row, so index `columns` opens the second row and `columns` + 1
        // is column 1 of row 1.
        EXPECT_EQ(CellAt(bg, static_cast<size_t>(c.columns)), c.cell1);
        EXPECT_EQ(bg.m_CellList[static_cast<size_t>(c.columns) + 1].posX, 1);
        EXPECT_EQ(bg.m_CellList[static_cast<size_t>(c.columns) + 1].posY, 1);
        const auto* rect = bg.gameObject().GetComponent<engine::RectTransform>();
        EXPECT_NEAR(rect->sizeDelta.y, 200, 1e-3);
        // Built once: a second start adds nothing.
        bg.BuildGrid();
        EXPECT_EQ(bg.m_CellList.size(), static_cast<size_t>(2 * c.columns));
    }
}

// The canvas width depends on the screen's height, so a height of 0 has no usable ratio. Only the
// least is asked here: one row, one column, and a list that matches both counts.
TEST(TwoDrumBand, AScreenWithoutHeightStillBuildsAGrid) {
    testsupport::TestApp app(Screen(1920, 0));
    TaiGuTopBG& bg = Band(app.Runtime());
    app.Runtime().Step(0.01);
    EXPECT_GE(bg.m_Column, 1);
    EXPECT_GE(bg.m_Row, 1);
    EXPECT_EQ(bg.m_CellList.size(), static_cast<size_t>(bg.m_Column * bg.m_Row));
}

TEST(TwoDrumBand, TheMiddleOutwardsStepsReachPastTheRowEndsOnlyWhereTheIndexExists) {
    std::vector<int> step;
    // The arguments are step, columns, rows, cell count and the list to fill. Step i takes columns
    // / 2 + i and columns / 2 - 1 - i in each row, here 10 and 9, then 30 and 29 one row on.
    TaiGuTopBG::MiddleOutStep(0, 20, 2, 40, step);
    EXPECT_EQ(step, (std::vector<int>{10, 9, 30, 29}));
    // With 20 columns the last step reaches the first cell of the next row and the last of the
    // previous one.
    TaiGuTopBG::MiddleOutStep(10, 20, 2, 40, step);
    // Step 10 asks for 20 and -1 in the first row, 40 and 19 in the second; -1 and 40 lie outside
    // 0 to 39 and are dropped. The list is refilled, not appended to.
    EXPECT_EQ(step, (std::vector<int>{20, 19}));
    // With 19 only the left one: the right ones are the last cells of their own rows.
    TaiGuTopBG::MiddleOutStep(9, 19, 2, 38, step);
    // The middle is 19 / 2 = 9, so step 9 gives 18 and -1, then 37 and 18. Cell 18 is listed
    // twice, once from each row.
    EXPECT_EQ(step, (std::vector<int>{18, 37, 18}));
}

TEST(TwoDrumBand, TheSweepsComeInTurnEveryTenSecondsAndTheFourthHidesTheCellsUntilTheFifth) {
    testsupport::TestApp app(Screen(1920, 1080));
    auto& rt = app.Runtime();
    TaiGuTopBG& bg = Band(rt);
    auto allScaled = [&](float s) {
        for (const auto& c : bg.m_CellList) {
            if (std::abs(c.img->transform().localScale().x - s) > 1e-4f) return false;
        }
        return true;
    };
    // The fifth entry repeats the first: the turn wraps round after four sweeps.
    const TaiGuTopBG::Sweep order[] = {TaiGuTopBG::Sweep::Change2, TaiGuTopBG::Sweep::Change3,
                                       TaiGuTopBG::Sweep::Change4, TaiGuTopBG::Sweep::Change5,
                                       TaiGuTopBG::Sweep::Change2};
    float angle = 0;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bg.NextSweep(), order[k]);
        // The first at the first fixed step, then one every 10 s.
        for (int guard = 0; bg.clickCount == k && guard < 2000; ++guard) rt.Step(0.01);
        // The loop above gives up after 2000 steps of 0.01 s, 20 s in all and twice the interval,
        // so a sweep that never comes fails here and does not hang the test.
        ASSERT_EQ(bg.clickCount, k + 1);
        // Change3 leaves the angle alone, so the sum runs 90, 90, 180, 270, 360.
        if (order[k] != TaiGuTopBG::Sweep::Change3) angle += 90;
        EXPECT_FLOAT_EQ(bg.m_CellAngle, angle);
        // A sweep and its tweens end well within a second.
        rt.StepFor(1.0);
        EXPECT_TRUE(allScaled(k == 3 ? 0.0f : 1.0f));
        const glm::quat turned = bg.m_CellList.back().img->transform().localRotation();
        // A quaternion and its negative are the same rotation, hence the absolute value: at 360
        // degrees the expected one is minus the identity and the dot product may be -1.
        EXPECT_NEAR(std::abs(glm::dot(turned, engine::scene::Euler(0, 0, -angle))), 1, 1e-5)
            << "turned about (0, 0, -1)";
        if (order[k] != TaiGuTopBG::Sweep::Change5) {
            EXPECT_FLOAT_EQ(bg.m_CellList.front().img->color.a, bg.m_Alpha);
        }
    }
    EXPECT_EQ(bg.m_CellScale, 0) << "the next shrinking sweep brings them back";
}

TEST(TwoDrumButtons, TheBassDrumIsTestedFirstAndHeightsCountFromTheBottom) {
    struct Case {
        int h;
        glm::vec2 canvasPoint;  // from the screen's middle across and from its bottom up
        std::optional<EPad> pad;
    };
    // BD at (-100, 300), SD at (60, 300), both 200 wide: they overlap between x -20 and 0.
    const Case cases[] = {
        {1080, {-100, 300}, EPad::BD},
        {1080, {60, 300}, EPad::SD},
        {1080, {-10, 300}, EPad::BD},
        {1080, {-100, 205}, EPad::BD},
        {1080, {-100, 195}, std::nullopt},
        {2160, {60, 390}, EPad::SD},
        {2160, {60, 300 - 540}, std::nullopt},
        {1080, {400, 300}, std::nullopt},
        {0, {60, 300}, EPad::SD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " (" << c.canvasPoint.x << ", " << c.canvasPoint.y << ")");
        // Keeps the screen at 16:9, 1920 or 3840 pixels wide; a height of 0 would make the width 0
        // too, so that case sets 1920 itself.
        testsupport::TestApp app(Screen(c.h > 0 ? c.h * 16 / 9 : 1920, c.h));
        auto& rt = app.Runtime();
        auto& panel = rt.CreateObject("Touch");
        auto& touch = panel.AddComponent<TaiGuTouch>();
        for (auto [name, x] : {std::pair{"BD", -100.0f}, std::pair{"SD", 60.0f}}) {
            auto& b = rt.CreateObject(name, &panel);
            // 200 units high around y 300 means 200 to 400, which is why 205 hits and 195 misses.
            b.AddComponent<engine::RectTransform>().sizeDelta = {200, 200};
            b.transform().SetLocalPosition({x, 300, 0});
            (std::string(name) == "BD" ? touch.m_ButtonBD : touch.m_ButtonSD) = &b;
        }
        const float s = c.h > 0 ? static_cast<float>(c.h) / 1080.0f : 1.0f;
        // Turns canvas units into pixels: (60, 390) on a 3840x2160 screen is (1920 + 120, 780).
        // The case at 300 - 540 would hit SD if heights were counted from the screen's middle.
        const glm::vec2 screen{rt.ScreenWidth() / 2.0f + c.canvasPoint.x * s, c.canvasPoint.y * s};
        EXPECT_EQ(touch.PadAt(screen), c.pad);
    }
}

TEST(TwoDrumButtons, ATouchSendsItsPadAndTheSceneDrawsTheButton) {
    scenetest::CanvasSceneWorld world;
    scenetest::RunSettings settings;
    settings.mute = false;
    world.StartScene(4, runtest::ChartBuilder().Bpm(120).Bgm(1), settings);
    GameScene4& scene = world.SceneAs<GameScene4>();
    auto& rt = world.world->app.Runtime();
    for (auto [button, pad] :
         {std::pair{scene.m_Touch->m_ButtonSD, EPad::SD}, std::pair{scene.m_Touch->m_ButtonBD, EPad::BD}}) {
        SCOPED_TRACE(button->name());
        world.world->trace.Clear();
        // The button's local position is read like the canvas points above: x from the middle, y
        // from the bottom.
        const glm::vec3 p = button->transform().localPosition();
        const float s = static_cast<float>(rt.ScreenHeight()) / 1080.0f;
        const glm::vec2 at{rt.ScreenWidth() / 2.0f + p.x * s, p.y * s};
        rt.Pointer().PushTouch(4, engine::TouchPhase::Began, at);
        // The press has to be handled before the release is pushed, and the release before finger
        // 4 is used again for the other button.
        world.Settle();
        rt.Pointer().PushTouch(4, engine::TouchPhase::Ended, at);
        world.Settle();
        // Exactly one sound: the release must not play the pad a second time.
        EXPECT_EQ(world.PadSounds(), std::vector<int>{static_cast<int>(EnumConverter::EchannelFromPad(pad))});
        EXPECT_TRUE((pad == EPad::BD ? scene.m_BDButtonAnim : scene.m_SDButtonAnim)->isPlaying());
    }
}
