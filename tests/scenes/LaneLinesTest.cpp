// Lane lines of the default lane scene: two-point lines along the straight track, lines through
// the spline's samples with their wave and their scrolling texture, and the flash of a hit group.
#include <gtest/gtest.h>

#include "engine/render/LineRenderer.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/SineLine.h"

using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    for (int bar = 2; bar < 20; ++bar) chart.Chips(bar, dtx::kSnare, "01");
    return chart;
}

std::vector<SineLine*> Active(GameScene3& scene) {
    std::vector<SineLine*> out;
    for (SineLine* l : scene.verticalLines) {
        if (l->gameObject().activeSelf()) out.push_back(l);
    }
    return out;
}

}  // namespace

TEST(LaneLines, OnTheStraightTrackTwoPointsRunFromTheNearEndToThirty) {
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    const auto lines = Active(scene);
    ASSERT_EQ(lines.size(), 9u);
    for (SineLine* l : lines) {
        const engine::LineRenderer& r = *l->lineRenderer;
        ASSERT_EQ(r.positionCount(), 2u);
        EXPECT_EQ(r.GetPosition(0), glm::vec3(l->m_PositionX, 0, -3.5f));
        EXPECT_EQ(r.GetPosition(1), glm::vec3(l->m_PositionX, 0, 30));
        EXPECT_EQ(r.startColor, (engine::Color{0.2f, 0.2f, 0.2f, 0.6f}));
    }
    EXPECT_NEAR(lines.front()->m_PositionX, -scene.m_BarLineWidth / 2 + 0.04f, 1e-5);
}

TEST(LaneLines, OnTheSplineTrackTheyFollowTheSamplesAndTheirTextureScrolls) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.difficulty = 1;
    GameScene3& scene = world.Start(Song(), settings);
    world.world->driver.StepFor(0.5);
    SineLine& line = *Active(scene)[3];
    const engine::LineRenderer& r = *line.lineRenderer;
    ASSERT_EQ(r.positionCount(), static_cast<size_t>(GameScene3::Step));
    // At rest the line lies on the (straight) spline at its sideways offset, 0.01 above the track.
    for (size_t i = 0; i < r.positionCount(); i += 17) {
        SCOPED_TRACE(i);
        const float z = -3.5f + 33.5f * static_cast<float>(i) / GameScene3::Step;
        EXPECT_NEAR(r.GetPosition(i).x, line.m_PositionX, 1e-4);
        EXPECT_NEAR(r.GetPosition(i).y, 0.01f, 1e-5);
        EXPECT_NEAR(r.GetPosition(i).z, z, 5e-3);  // the spline's arc-length table
    }
    // Half a texture width per second along the line.
    const float offset = r.material.textureOffset.x;
    world.world->driver.StepFor(1.0);
    EXPECT_NEAR(std::fmod(r.material.textureOffset.x - offset + 1.0f, 1.0f), 0.5f, 1e-4);

    // A flash wobbles it sideways only, and the wave dies within a second.
    line.Flash();
    world.world->driver.StepFor(0.1);
    float most = 0;
    for (size_t i = 0; i < r.positionCount(); ++i) {
        most = std::max(most, std::fabs(r.GetPosition(i).x - line.m_PositionX));
        EXPECT_NEAR(r.GetPosition(i).y, 0.01f, 1e-5);
    }
    EXPECT_GT(most, 0.01f);
    EXPECT_LE(most, line.Amplitude + 1e-5f);
    world.world->driver.StepFor(1.0);
    EXPECT_FLOAT_EQ(line._SineScaleY, 0);
}

TEST(LaneLines, AFlashTurnsWhiteAndFadesGreyAndOpacityBackTogether) {
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    world.world->driver.StepFor(0.5);
    SineLine& line = *Active(scene)[0];
    const engine::LineRenderer& r = *line.lineRenderer;
    line.Flash();
    EXPECT_EQ(r.startColor, (engine::Color{1, 1, 1, 1}));
    bool seenBetween = false;
    for (int frame = 0; frame < 30; ++frame) {
        world.world->driver.Step(0.01);
        const float grey = r.startColor.r, alpha = r.startColor.a;
        // One value v sets both: grey 0.2 + 0.8 v and opacity 0.6 + 0.4 v (v 0.5: 0.6 and 0.8).
        const float v = (grey - 0.2f) / 0.8f;
        EXPECT_NEAR(alpha, 0.6f + 0.4f * v, 1e-5);
        EXPECT_EQ(r.endColor, r.startColor);
        seenBetween = seenBetween || (v > 0.2f && v < 0.8f);
    }
    EXPECT_TRUE(seenBetween);
    EXPECT_EQ(r.startColor, (engine::Color{0.2f, 0.2f, 0.2f, 0.6f}));
}
