// The lane layout: track widths, lane centres and lane-line widths of the 8-, 5- and 3-lane sets,
// with the lines shown and hidden, computed alone and laid out by the default lane scene on its
// real layout.
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SplineMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "game/GameRun.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/LaneLayout.h"
#include "scenes/parts/SineLine.h"

using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

struct LayoutCase {
    int lanes;
    float width;
    std::vector<std::pair<ELane, float>> centres;
    std::vector<float> lineWidths;
};

const std::vector<LayoutCase>& Cases() {
    static const std::vector<LayoutCase> cases = {
        {8,
         7.39f,
         {{ELane::LC, -3.19f},
          {ELane::HH, -2.3f},
          {ELane::SD, -1.41f},
          {ELane::BD, -0.445f},
          {ELane::HT, 0.52f},
          {ELane::LT, 1.41f},
          {ELane::FT, 2.3f},
          {ELane::CY, 3.19f}},
         {0.08f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.08f}},
        {5,
         4.72f,
         {{ELane::HH, -1.855f},
          {ELane::SD, -0.965f},
          {ELane::BD, 0.0f},
          {ELane::FT, 0.965f},
          {ELane::CY, 1.855f}},
         {0.08f, 0.04f, 0.04f, 0.04f, 0.04f, 0.08f}},
        {3,
         2.94f,
         {{ELane::HH, -0.965f}, {ELane::SD, -0.075f}, {ELane::BD, 0.89f}},
         {0.08f, 0.04f, 0.04f, 0.08f}},
    };
    return cases;
}

const std::vector<ELane>& LaneSet(int lanes) {
    return lanes == 8 ? GameRun::lane8 : lanes == 5 ? GameRun::lane5 : GameRun::lane3;
}

ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(2, dtx::kSnare, "01");
    return chart;
}

}  // namespace

TEST(LaneLayout, WidthsAndCentresOfTheThreeLaneSets) {
    const std::vector<float> layoutLines(9, 0.04f);
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.lanes);
        const auto layout = LaneLayout::Compute(LaneSet(c.lanes), GameRun::lane8W, true, layoutLines);
        EXPECT_NEAR(layout.width, c.width, 1e-4);
        for (const auto& [lane, centre] : c.centres) {
            EXPECT_NEAR(layout.laneCentre[static_cast<size_t>(lane)], centre, 1e-4) << static_cast<int>(lane);
        }
        for (size_t i = 0; i < layoutLines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(layout.lineActive[i], i < c.lineWidths.size());
            if (i < c.lineWidths.size()) {
                EXPECT_NEAR(layout.lineWidth[i], c.lineWidths[i], 1e-6);
            }
        }
        // The lines' centres sit between the lanes: the first at the track's left edge.
        EXPECT_NEAR(layout.lineCentre[0], -c.width / 2 + 0.04f, 1e-4);
        EXPECT_NEAR(layout.lineCentre[c.lineWidths.size() - 1], c.width / 2 - 0.04f, 1e-4);
    }
}

TEST(LaneLayout, HiddenLinesKeepTheLayoutsWidthsForTheSpacing) {
    // Nine layout lines of 0.04: eight lanes of 0.85 (BD 1.0) and nine gaps of 0.04.
    const auto hidden =
        LaneLayout::Compute(GameRun::lane8, GameRun::lane8W, false, std::vector<float>(9, 0.04f));
    EXPECT_NEAR(hidden.width, 6.95f + 9 * 0.04f, 1e-4);
    for (bool active : hidden.lineActive) EXPECT_FALSE(active);
    // Lines wider than the layout has: the missing ones count as nothing.
    const auto fewer = LaneLayout::Compute(GameRun::lane3, GameRun::lane8W, false, {0.1f, 0.1f});
    EXPECT_NEAR(fewer.width, 0.85f * 2 + 1.0f + 0.2f, 1e-4);
    EXPECT_NEAR(fewer.laneCentre[static_cast<size_t>(ELane::HH)], -fewer.width / 2 + 0.1f + 0.425f, 1e-4);
}

TEST(DefaultLaneScene, LaysOutItsLayoutForEachLaneSet) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.lanes);
        scenetest::SceneWorld world;
        scenetest::RunSettings settings;
        settings.lanes = c.lanes;
        GameScene3& scene = world.Start(Song(), settings);
        const float W = c.width;
        EXPECT_NEAR(scene.m_BarLineWidth, W, 1e-4);

        // Lanes stand at their centres over the track (whose left edge is at x 0); closed ones are
        // hidden. Each track light spans its lane's width.
        for (int l = 0; l < 8; ++l) {
            engine::GameObject& lane = *scene.laneListRoot->GetChild(static_cast<size_t>(l));
            const auto it = std::find_if(c.centres.begin(), c.centres.end(),
                                         [&](const auto& e) { return static_cast<int>(e.first) == l; });
            ASSERT_EQ(lane.activeSelf(), it != c.centres.end()) << lane.name();
            if (it == c.centres.end()) continue;
            EXPECT_NEAR(lane.transform().position().x, W / 2 + it->second, 1e-4) << lane.name();
            EXPECT_FLOAT_EQ(lane.Find("trackLight")->transform().localScale().x, l == 3 ? 1.0f : 0.85f);
        }
        EXPECT_EQ(scene.uiLanes.size(), c.centres.size());

        // Lines 0 to n show with their widths, centred between lanes; the rest are hidden.
        for (size_t i = 0; i < scene.verticalLines.size(); ++i) {
            SineLine& line = *scene.verticalLines[i];
            ASSERT_EQ(line.gameObject().activeSelf(), i < c.lineWidths.size()) << i;
            if (i >= c.lineWidths.size()) continue;
            EXPECT_NEAR(line.Width(), c.lineWidths[i], 1e-6);
            EXPECT_NEAR(line.lineRenderer->endWidth, c.lineWidths[i], 1e-6);
        }

        // The judge line, the masks and the bar lines span the track.
        auto* judge = scene.judgeLine->GetComponent<engine::SpriteRenderer>();
        EXPECT_NEAR(judge->DrawSize().x, W, 1e-4);
        EXPECT_NEAR(judge->DrawSize().y, 0.2f, 1e-6);
        EXPECT_NEAR(scene.judgeLine->transform().position().x, W / 2, 1e-4);
        EXPECT_NEAR(scene.m_Mask->scale.z, W + 0.3f, 1e-4);
        EXPECT_NEAR(scene.m_MaskOld->DrawSize().x, W + 0.3f, 1e-4);
        EXPECT_NEAR(scene.m_MaskOld->transform().localPosition().z, 13.25f, 1e-6);
        // Not touch: the spline mask shows, the flat one does not; the camera hangs over the middle.
        EXPECT_TRUE(scene.m_MaskObj->activeSelf());
        EXPECT_FALSE(scene.m_MaskOld->gameObject().activeSelf());
        EXPECT_NEAR(scene.m_CameraAnim1->transform().localPosition().x, W / 2, 1e-4);
    }
}

TEST(DefaultLaneScene, TouchRunsShowTheFlatMaskAndHiddenMasksShowNone) {
    struct Case {
        bool touch, showMask, splineMask, flatMask;
    };
    const Case cases[] = {{false, true, true, false},
                          {true, true, false, true},
                          {false, false, false, false},
                          {true, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.touch) + " " + std::to_string(c.showMask));
        scenetest::SceneWorld world;
        scenetest::RunSettings settings;
        settings.touch = c.touch;
        settings.showMask = c.showMask;
        GameScene3& scene = world.Start(Song(), settings);
        EXPECT_EQ(scene.m_MaskObj->activeSelf(), c.splineMask);
        EXPECT_EQ(scene.m_MaskOld->gameObject().activeSelf(), c.flatMask);
        // The toggle flips the run's setting and shows the mask of the run's kind, or none.
        scene.OnShowMask();
        EXPECT_EQ(world.Run().isShowBgMask, !c.showMask);
        EXPECT_EQ(scene.m_MaskObj->activeSelf(), !c.showMask && !c.touch);
        EXPECT_EQ(scene.m_MaskOld->gameObject().activeSelf(), !c.showMask && c.touch);
    }
}
