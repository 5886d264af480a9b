// Touch play on the default lane scene: which pad a touch on a lane's colliders hits, touches that
// reach the drum logic through the perspective camera's ray, and the hold-and-drag zoom.
#include <gtest/gtest.h>

#include "core/LocalConfig.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/input/PointerInput.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/TouchPadMap.h"

using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    for (int bar = 2; bar < 30; ++bar) chart.Chips(bar, dtx::kSnare, "01");
    return chart;
}

// A touch run with the zoom kept at `zoom`, its start's camera move done.
GameScene3& StartTouchRun(scenetest::SceneWorld& world, double zoom) {
    LocalConfig::cameraScale = zoom;
    scenetest::RunSettings settings;
    settings.touch = true;
    settings.mute = false;
    GameScene3& scene = world.Start(Song(), settings);
    world.world->driver.StepFor(0.3);
    return scene;
}

// Where a collider's middle lies on the screen (pixels from the lower left).
glm::vec2 ScreenPointOf(GameScene3& scene, const std::string& collider) {
    engine::GameObject* o = scene.laneListRoot->Find(collider);
    const auto* box = o->GetComponent<engine::BoxCollider>();
    const glm::vec3 p = scene.m_Camera1->WorldToScreenPoint(o->transform().TransformPoint(box->center));
    return {p.x, p.y};
}

// The frame takes the touch up after the objects' updates: the scene sees it in the next one.
void Touch(scenetest::SceneWorld& world, int finger, engine::TouchPhase phase, glm::vec2 at) {
    world.world->app.Runtime().Pointer().PushTouch(finger, phase, at);
    world.world->driver.Step(0.01);
    world.world->driver.Step(0.01);
}

}  // namespace

TEST(TouchPads, ALanesNameAndItsColliderChooseThePad) {
    struct Case {
        const char* lane;
        const char* collider;
        EPad pad;
    };
    const Case cases[] = {
        {"LaneBD", "Fore", EPad::BD},  {"LaneSD", "Back", EPad::SD}, {"LaneLC", "Fore", EPad::LC},
        {"LaneHT", "Fore", EPad::HT},  {"LaneLT", "Back", EPad::LT}, {"LaneFT", "Fore", EPad::FT},
        {"LaneCY", "Fore", EPad::CY},  {"LaneCY", "Back", EPad::RD}, {"LaneHH", "Fore", EPad::HH},
        {"LaneHH", "Back", EPad::HHO}, {"Drum", "Fore", EPad::HH},   {"LaneXX", "Back", EPad::HH},
        {"SD", "", EPad::SD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TouchPadMap::PadOf(c.lane, c.collider), c.pad) << c.lane << " " << c.collider;
    }
}

TEST(TouchPads, ATouchOnALaneHitsItsPadAtFullVelocity) {
    struct Case {
        const char* collider;
        Kessaro::EChannel sound;
    };
    const Case cases[] = {
        {"LaneCY/Fore", Kessaro::EChannel::Cymbal},     {"LaneCY/Back", Kessaro::EChannel::RideCymbal},
        {"LaneHH/Fore", Kessaro::EChannel::HiHatClose}, {"LaneHH/Back", Kessaro::EChannel::HiHatOpen},
        {"LaneBD/Fore", Kessaro::EChannel::BassDrum},   {"LaneSD/Back", Kessaro::EChannel::Snare},
    };
    scenetest::SceneWorld world;
    GameScene3& scene = StartTouchRun(world, 0.8);
    int finger = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collider);
        world.world->trace.Clear();
        const glm::vec2 at = ScreenPointOf(scene, c.collider);
        Touch(world, finger, engine::TouchPhase::Began, at);
        Touch(world, finger, engine::TouchPhase::Ended, at);
        ++finger;
        // No chip near: the pad's own sound, as the drum logic plays a hit that matched nothing.
        EXPECT_EQ(
            world.world->trace.Starting("Sound.PlayDrumPad"),
            std::vector<std::string>{"Sound.PlayDrumPad -1 " + std::to_string(static_cast<int>(c.sound))});
    }
    // A touch beside the track hits nothing.
    world.world->trace.Clear();
    Touch(world, finger, engine::TouchPhase::Began, {5, 5});
    EXPECT_TRUE(world.world->trace.Starting("Sound.PlayDrumPad").empty());
}

TEST(TouchZoom, HoldingStillKeepsTheZoomAndDraggingUpMovesItTowardsTheTouchCamera) {
    scenetest::SceneWorld world;
    GameScene3& scene = StartTouchRun(world, 0.3);
    ASSERT_NEAR(scene.CameraScale(), 0.3f, 1e-6);
    const glm::vec2 start{640, 200};
    Touch(world, 7, engine::TouchPhase::Began, start);
    world.world->driver.StepFor(1.5);
    // Held for longer than a second without moving: the zoom is what it was, and the camera stands
    // at once where that zoom puts it.
    EXPECT_NEAR(scene.CameraScale(), 0.3f, 1e-6);
    const float s = 0.3f;
    EXPECT_NEAR(scene.m_CameraAnim1->transform().localPosition().y, 7.34f + (4.41f - 7.34f) * s, 1e-4);
    EXPECT_NEAR(scene.m_CameraAnim1->transform().localPosition().z, 0.09f + (-5.78f - 0.09f) * s, 1e-4);
    EXPECT_NEAR(scene.m_Camera1->transform().localEulerAngles().x, 70 + (31 - 70) * s, 0.01f);
    EXPECT_NEAR(scene.m_Camera1->fieldOfView, 60 + (30.4f - 60) * s, 1e-4);

    // 100 pixels up: half the way more.
    Touch(world, 7, engine::TouchPhase::Moved, start + glm::vec2(0, 100));
    EXPECT_NEAR(scene.CameraScale(), 0.8f, 1e-5);
    // A second finger meanwhile does not take the zoom over.
    Touch(world, 8, engine::TouchPhase::Began, {100, 600});
    Touch(world, 8, engine::TouchPhase::Moved, {100, 100});
    EXPECT_NEAR(scene.CameraScale(), 0.8f, 1e-5);
    // Further up stops at the touch camera; down below the start stops at the default one.
    Touch(world, 7, engine::TouchPhase::Moved, start + glm::vec2(0, 400));
    EXPECT_FLOAT_EQ(scene.CameraScale(), 1.0f);
    Touch(world, 7, engine::TouchPhase::Moved, start - glm::vec2(0, 300));
    EXPECT_FLOAT_EQ(scene.CameraScale(), 0.0f);

    // Let go: a new hold starts from the zoom reached.
    Touch(world, 7, engine::TouchPhase::Ended, start);
    Touch(world, 8, engine::TouchPhase::Ended, {100, 100});
    Touch(world, 9, engine::TouchPhase::Began, start);
    Touch(world, 9, engine::TouchPhase::Moved, start + glm::vec2(0, 60));
    EXPECT_FLOAT_EQ(scene.CameraScale(), 0.0f) << "within its first second a hold does not zoom";
    world.world->driver.StepFor(1.1);
    Touch(world, 9, engine::TouchPhase::Moved, start + glm::vec2(0, 120));
    EXPECT_NEAR(scene.CameraScale(), 0.3f, 1e-5) << "from where the drag began after the hold";
}

TEST(TouchZoom, OutsideTheGameViewNothingZooms) {
    scenetest::SceneWorld world;
    GameScene3& scene = StartTouchRun(world, 0.3);
    world.Run().gameViewMode = GameViewMode::Mix;
    Touch(world, 1, engine::TouchPhase::Began, {640, 200});
    world.world->driver.StepFor(1.5);
    Touch(world, 1, engine::TouchPhase::Moved, {640, 400});
    EXPECT_NEAR(scene.CameraScale(), 0.3f, 1e-6);
}
