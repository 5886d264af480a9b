// The default lane scene's cameras: the five presets and their tweens, a switch during a running
// one, flip, the perspective and flat views, the view modes and fever queued for the main thread,
// the kept zoom of a touch run, and the fever wobble of the spline track (SpCtrl).
#include <gtest/gtest.h>

#include "core/LocalConfig.h"
#include "engine/anim/Animation.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"
#include "engine/spline/Spline.h"
#include "game/GameRulesTestSupport.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/SpCtrl.h"

using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

// Runs the default lane scene on a generated chart, moves the clock by hand and compares cameras
// and wobble with expected numbers. A test typically starts the scene, steps half a second to let
// the start's own view change finish, calls the scene and steps a little longer than the tween
// that call begins. The camera tests read the result through PoseOf and ExpectPose. The wobble
// tests read SpCtrl and the spline's nodes, and two of them put SpCtrl on a bare spline object
// without a scene.
ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    // One snare chip in each of the bars 2 to 19. At 120 beats a minute a four-beat bar lasts two
    // seconds, so the chart goes on for more than half a minute, longer than any test here steps.
    for (int bar = 2; bar < 20; ++bar) chart.Chips(bar, dtx::kSnare, "01");
    return chart;
}

// The part of the camera state that a preset changes: position, pitch in degrees and field of view
// for the perspective view, and only z for the flat rig.
struct Pose {
    glm::vec3 rig;
    float pitch, fov, flatZ;
};

// Position comes from the rig and pitch from the camera, which are separate objects. Both are
// local values.
Pose PoseOf(GameScene3& scene) {
    return {scene.m_CameraAnim1->transform().localPosition(),
            scene.m_Camera1->transform().localEulerAngles().x, scene.m_Camera1->fieldOfView,
            scene.m_CameraAnim2->transform().localPosition().z};
}

// The flat rig isn't compared here, so a test that cares about it reads flatZ itself. The pitch
// has a fixed tolerance of 0.01 degrees that eps doesn't change.
void ExpectPose(GameScene3& scene, float x, float y, float z, float pitch, float fov, float eps = 1e-3f) {
    const Pose p = PoseOf(scene);
    EXPECT_NEAR(p.rig.x, x, eps);
    EXPECT_NEAR(p.rig.y, y, eps);
    EXPECT_NEAR(p.rig.z, z, eps);
    EXPECT_NEAR(p.pitch, pitch, 0.01f);
    EXPECT_NEAR(p.fov, fov, eps);
}

// A null effect counts as not playing: the list stays empty, and any_of over an empty list is
// false.
bool AnyParticles(engine::GameObject* effect) {
    std::vector<engine::ParticleSystem*> systems;
    if (effect) effect->GetComponentsInChildren(systems, true);
    return std::any_of(systems.begin(), systems.end(), [](auto* p) { return p->isPlaying(); });
}

}  // namespace

TEST(Cameras, EachPresetMovesTheRigsTheCameraAndItsFieldOfView) {
    struct Case {
        GameScene3::CameraPosition preset;
        float y, z, pitch, fov;
        float flatZ;  // < 0: the flat rig stays where it is
    };
    // The rows run in order on one scene, so each starts from the pose the row before left. Only
    // Mix and Default move the flat rig: Mix puts it at 2.3, the next three rows have to leave it
    // there, and Default takes it to 3.85.
    const Case cases[] = {
        {GameScene3::CameraPosition::Mix, 7.34f, -1.96f, 63, 60, 2.3f},
        {GameScene3::CameraPosition::Fever, 7.34f, -3.15f, 46, 60, -1},
        {GameScene3::CameraPosition::Flip, 5.98f, -2.52f, 50, 60, -1},
        {GameScene3::CameraPosition::TouchScreen, 4.41f, -5.78f, 31, 30.4f, -1},
        {GameScene3::CameraPosition::Default, 7.34f, 0.09f, 70, 60, 3.85f},
    };
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    world.world->driver.StepFor(0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preset));
        const float flatBefore = PoseOf(scene).flatZ;
        scene.SwitchCameraFOV(c.preset, 0.2f);
        // The step is longer than the 0.2-second tween, so the end values are read and not a point
        // on the way.
        world.world->driver.StepFor(0.3);
        ExpectPose(scene, scene.m_BarLineWidth / 2, c.y, c.z, c.pitch, c.fov);
        EXPECT_NEAR(PoseOf(scene).flatZ, c.flatZ < 0 ? flatBefore : c.flatZ, 1e-4);
    }
}

TEST(Cameras, ANewSwitchStopsTheRunningTweensWhereTheyAreAndGoesOnFromThere) {
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    world.world->driver.StepFor(0.5);
    scene.SwitchCameraFOV(GameScene3::CameraPosition::TouchScreen, 1.0f);
    world.world->driver.StepFor(0.5);
    const Pose halfway = PoseOf(scene);
    // The switch goes from a height of 7.34 to 4.41. These two bounds make sure that the tween is
    // really under way, neither unstarted nor finished, when the next switch comes.
    ASSERT_LT(halfway.rig.y, 7.3f);
    ASSERT_GT(halfway.rig.y, 4.5f);
    scene.SwitchCameraFOV(GameScene3::CameraPosition::Mix, 1.0f);
    // One millisecond is enough for a jump to show, while the new one-second tween has hardly
    // moved anything yet.
    world.world->driver.Step(0.001);
    const Pose after = PoseOf(scene);
    EXPECT_NEAR(after.rig.y, halfway.rig.y, 0.01f) << "no jump back to either end";
    EXPECT_NEAR(after.pitch, halfway.pitch, 0.1f);
    EXPECT_NEAR(after.fov, halfway.fov, 0.05f);
    world.world->driver.StepFor(1.1);
    ExpectPose(scene, scene.m_BarLineWidth / 2, 7.34f, -1.96f, 63, 60);
}

TEST(Cameras, FlipUsesItsPresetAndFlipOffGoesBackToTheRunsOwn) {
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch);
        scenetest::SceneWorld world;
        scenetest::RunSettings settings;
        settings.touch = touch;
        GameScene3& scene = world.Start(Song(), settings);
        world.world->driver.StepFor(0.5);
        scene.Flip(true);
        // The flip is kept as a sign: -1 while flipped and 1 otherwise.
        EXPECT_EQ(scene.m_Flip, -1);
        world.world->driver.StepFor(0.3);
        ExpectPose(scene, scene.m_BarLineWidth / 2, 5.98f, -2.52f, 50, 60);
        scene.Flip(false);
        EXPECT_EQ(scene.m_Flip, 1);
        world.world->driver.StepFor(0.3);
        // A touch run goes back to the whole touch preset, not to its kept zoom.
        if (touch) {
            ExpectPose(scene, scene.m_BarLineWidth / 2, 4.41f, -5.78f, 31, 30.4f);
        } else {
            ExpectPose(scene, scene.m_BarLineWidth / 2, 7.34f, 0.09f, 70, 60);
        }
    }
}

TEST(Cameras, ATouchRunSettlesAtTheKeptZoomAfterTheCurtain) {
    scenetest::SceneWorld world;
    world.world->screens.curtainFrames = 30;  // the curtain takes half a second each way
    LocalConfig::cameraScale = 0.8;
    scenetest::RunSettings settings;
    settings.touch = true;
    GameScene3& scene = world.Start(Song(), settings);
    // The pose is read only after the start is over, curtain included. The limit of two seconds
    // makes a start that never ends fail here.
    ASSERT_TRUE(world.world->driver.StepUntil([] { return !GameRun::IsStarting(); }, 2));
    world.world->driver.StepFor(0.25);
    EXPECT_NEAR(scene.CameraScale(), 0.8f, 1e-6);
    // The kept zoom blends from the default preset at 0 to the touch preset at 1. At 0.8 the
    // height is 7.34 - 0.8 * (7.34 - 4.41) = 4.996, the pitch 70 - 0.8 * 39 = 38.8 and the field
    // of view 60 - 0.8 * 29.6 = 36.32.
    ExpectPose(scene, scene.m_BarLineWidth / 2, 4.996f, -4.606f, 38.8f, 36.32f);
    // Hiding the scene keeps the zoom for the next run.
    LocalConfig::cameraScale = 0;
    // The setting was put to 0 just before, so the 0.8 found afterwards must have been written by
    // Hide.
    scene.Hide();
    EXPECT_NEAR(LocalConfig::cameraScale, 0.8, 1e-6);
}

TEST(Cameras, AKeptZoomOutsideZeroToOneIsBroughtWithinIt) {
    for (double kept : {1.7, -0.4}) {
        SCOPED_TRACE(kept);
        scenetest::SceneWorld world;
        LocalConfig::cameraScale = kept;
        scenetest::RunSettings settings;
        settings.touch = true;
        GameScene3& scene = world.Start(Song(), settings);
        // ComeDown is called directly, so the zoom can be read without stepping through the start.
        // 1.7 becomes 1 and -0.4 becomes 0, each with a line in the log.
        scene.ComeDown();
        EXPECT_NEAR(scene.CameraScale(), kept > 1 ? 1.0f : 0.0f, 1e-6);
        EXPECT_TRUE(world.LogHas("outside 0 to 1"));
    }
}

TEST(Cameras, ThePerspectiveSwitchChoosesTheRigAndTurnsPadsFlatInTheFlatView) {
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    EXPECT_TRUE(scene.m_CameraAnim1->gameObject().activeSelf());
    EXPECT_FALSE(scene.m_CameraAnim2->gameObject().activeSelf());
    // Cleared so that the refresh found below comes from the switch and not from the start.
    world.world->trace.Clear();
    scene.On3D(false);
    EXPECT_TRUE(world.world->trace.Has("PlayCtrlUI.Refresh"));
    EXPECT_FALSE(scene.m_CameraAnim1->gameObject().activeSelf());
    EXPECT_TRUE(scene.m_CameraAnim2->gameObject().activeSelf());
    const engine::GameObject& pad = *scene.m_Pads[static_cast<size_t>(ELane::SD)];
    EXPECT_LT(engine::scene::Angle(pad.transform().localRotation(), engine::scene::Euler(90, 0, 0)), 0.01f);
    // The flat rig keeps the track at the screen's left edge: half the screen's width (in canvas
    // units of a 1080-high screen) less 0.2 from the track's edge.
    EXPECT_NEAR(scene.m_CameraAnim2->transform().localPosition().x, 1920 * 0.5f * 0.01f - 0.2f, 1e-4);

    scene.On3D(true);
    world.world->driver.StepFor(0.1);
    // In perspective a pad faces the camera.
    const glm::vec3 toPad = pad.transform().position() - scene.m_Camera1->transform().position();
    // The pad's forward direction points away from the camera. The sideways part is left out of
    // the comparison, because a pad tilts towards the camera but doesn't turn left or right to it.
    // A dot product above 0.999 allows about 2.5 degrees.
    EXPECT_GT(glm::dot(pad.transform().forward(), glm::normalize(glm::vec3(0, toPad.y, toPad.z))), 0.999f);
}

TEST(Cameras, ViewModesAndFeverWaitForTheMainThreadThenMoveTheCameraAndTheWobble) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.difficulty = 2;
    GameScene3& scene = world.Start(Song(), settings);
    world.world->driver.StepFor(0.5);
    SpCtrl& wobble = *scene.m_SplineCtrl;
    // This differs from the default of 2, so it shows that the configuration was read.
    EXPECT_FLOAT_EQ(wobble.Twist, 2.5f) << "the difficulty's entry of the configuration";

    scene.OnChangeGameViewMode(GameViewMode::Game, true, 10);
    EXPECT_FALSE(AnyParticles(scene.m_Effects.EffectObject(FillInEffects::kFever))) << "queued, not done";
    // The queued change is carried out in this frame.
    world.world->driver.Step(0.01);
    EXPECT_TRUE(AnyParticles(scene.m_Effects.EffectObject(FillInEffects::kFever)));
    // Halfway through the ten-second tween the amplitude lies between 1 and the twist of 2.5. The
    // 5.1 seconds after that bring the total to just over ten, where it has to have arrived.
    world.world->driver.StepFor(5);
    EXPECT_GT(wobble._SineScaleY, 1.0f);
    EXPECT_LT(wobble._SineScaleY, 2.5f);
    world.world->driver.StepFor(5.1);
    EXPECT_NEAR(wobble._SineScaleY, 2.5f, 1e-4);
    ExpectPose(scene, scene.m_BarLineWidth / 2, 7.34f, -3.15f, 46, 60);

    // Mix: the wobble goes and the camera takes the Mix preset.
    scene.OnChangeGameViewMode(GameViewMode::Mix, false, 0.2f);
    world.world->driver.StepFor(0.3);
    EXPECT_NEAR(wobble._SineScaleY, 0, 1e-4);
    ExpectPose(scene, scene.m_BarLineWidth / 2, 7.34f, -1.96f, 63, 60);
    // Staff changes nothing here.
    scene.OnChangeGameViewMode(GameViewMode::Staff, false, 0.2f);
    world.world->driver.StepFor(0.3);
    ExpectPose(scene, scene.m_BarLineWidth / 2, 7.34f, -1.96f, 63, 60);
}

TEST(Wobble, AtRestTheTrackLiesAsTheLayoutHasIt) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.difficulty = 1;
    GameScene3& scene = world.Start(Song(), settings);
    world.world->driver.StepFor(1);
    const engine::Spline& spline = *scene.m_Spline;
    for (size_t i = 2; i <= 4; ++i) EXPECT_FLOAT_EQ(spline.Node(i).position.x, 0) << i;
    EXPECT_FLOAT_EQ(spline.Node(3).position.y, 0);
    // The quaternion has its w part first, so {1, 0, 0, 0} is no rotation at all.
    EXPECT_LT(engine::scene::Angle(scene.m_SplineCtrl->m_Camera1->transform().localRotation(), {1, 0, 0, 0}),
              1e-3f);
}

TEST(Wobble, InAPauseTheNodesStandStillWhileTheAmplitudeRunsOn) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.difficulty = 2;
    GameScene3& scene = world.Start(Song(), settings);
    world.world->driver.StepFor(0.5);  // the start's view change has been made
    SpCtrl& wobble = *scene.m_SplineCtrl;
    // Fever draws random speeds, so the seed has to be set before OnFever. It makes the node's
    // position further down the same in every run.
    wobble.Random().seed(3);
    wobble.OnFever(true, 2);
    world.world->driver.StepFor(1);
    // The pause comes one second into a two-second tween, so half of the amplitude's growth is
    // still ahead.
    world.Run().GamePause(true);
    const float before = wobble._SineScaleY;
    world.world->driver.StepFor(0.5);
    EXPECT_GT(wobble._SineScaleY, before) << "the amplitude tween keeps running";
    // With the half second before, this passes the one second the tween had left. From here the
    // amplitude is constant, and only the play clock could still move the node.
    world.world->driver.StepFor(1.0);  // the tween has ended
    const glm::vec3 node3 = scene.m_Spline->Node(3).position;
    // The node has to be away from its rest position at 0; otherwise its standing still would
    // prove nothing.
    ASSERT_GT(std::fabs(node3.x), 0.1f);
    world.world->driver.StepFor(0.5);
    EXPECT_EQ(scene.m_Spline->Node(3).position, node3) << "the play clock stands still";
    world.Run().GamePause(false);
    world.world->driver.StepFor(0.5);
    EXPECT_NE(scene.m_Spline->Node(3).position, node3);
}

TEST(Wobble, ADifficultyPastTheConfigurationsListKeepsTheDefaults) {
    struct Case {
        int entries;
        int difficulty;
        float twist, relax;
    };
    // A difficulty past the list, a negative one and an empty list all leave 2 and 0.5. The row
    // {3, 1} lies inside the list; its twist equals the default, so its relax value of 0.1 is what
    // shows that the entry was used.
    const Case cases[] = {{1, 2, 2.0f, 0.5f}, {3, -1, 2.0f, 0.5f}, {3, 1, 2.0f, 0.1f}, {0, 0, 2.0f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " " + std::to_string(c.difficulty));
        testsupport::TestApp app;
        auto config = gametest::SampleGameConfig();
        auto& list = config["globalPara"]["TwistList"];
        while (list.size() > static_cast<size_t>(c.entries)) list.erase(list.size() - 1);
        // The rules and the difficulty have to be in place before SpCtrl is added, because its
        // values are read right after that without a step.
        GameRules::SetGameRules(config);
        LocalConfig::gameDifficulty = c.difficulty;
        auto& object = app.Runtime().CreateObject("Spline");
        object.AddComponent<engine::Spline>();
        const SpCtrl& wobble = object.AddComponent<SpCtrl>();
        EXPECT_FLOAT_EQ(wobble.Twist, c.twist);
        EXPECT_FLOAT_EQ(wobble.TwistRelax, c.relax);
        // Rules and settings are static, so they are put back before the next row.
        GameRules::Reset();
        LocalConfig::RestoreDefaults();
    }
}

TEST(Wobble, FeverSpeedsAreRandomWithinTheirRangesAndSigns) {
    testsupport::TestApp app;
    auto& object = app.Runtime().CreateObject("Spline");
    object.AddComponent<engine::Spline>();
    SpCtrl& wobble = object.AddComponent<SpCtrl>();
    // The fixed seed makes the forty draws repeatable, so the check for both signs gives the same
    // result in every run.
    wobble.Random().seed(11);
    bool negative = false, positive = false;
    for (int i = 0; i < 40; ++i) {
        wobble.OnFever(true, 1);
        // Size and sign are checked apart: the absolute value has to lie in its range in every
        // draw, while both signs only have to turn up somewhere among the forty.
        EXPECT_GE(std::fabs(wobble.m_Note3YSpeed), 0.1f);
        EXPECT_LE(std::fabs(wobble.m_Note3YSpeed), 0.15f);
        EXPECT_GE(std::fabs(wobble.TwistSpeed), 0.08f);
        EXPECT_LE(std::fabs(wobble.TwistSpeed), 0.12f);
        (wobble.TwistSpeed < 0 ? negative : positive) = true;
    }
    EXPECT_TRUE(negative && positive);
}
