// Chip objects of the default lane scene: where a chip stands on the straight and the spline track
// (reverse scroll, clamped ends, lanes offset sideways), how it turns in the flat and perspective
// views, the soft and heavy looks, the pools that stop growing once a song is under way, and a chip
// drawn at the judge line in the frame whose play clock reads its time.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "charts/CChip.h"
#include "engine/Runtime.h"
#include "engine/render/DrawList.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"
#include "engine/spline/Spline.h"
#include "game/GameLogic.h"
#include "scenes/SceneWorld.h"

using Kessaro::CChip;
using Kessaro::EChannel;
using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(3, dtx::kSnare, "01");
    return chart;
}

// A chip of the scene alone: the logic never sees it.
CChip& Shown(GameScene3& scene, CChip& chip, float distance) {
    scene.CreateChipGameObject(chip);
    chip.DistanceFromBar = distance;
    scene.MoveChipGameObject(chip);
    return chip;
}

glm::vec3 LocalOf(GameScene3& scene, const CChip& chip) {
    return scene.m_ObjPool.Find(chip)->transform().localPosition();
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(ChipPlacement, StraightTrackStandsChipsAtTheirDistanceInTheirLanes) {
    struct Case {
        EChannel channel;
        float distance;
        bool flip;
        glm::vec3 at;
        const char* why;
    };
    const Case cases[] = {
        {EChannel::Snare, 10, false, {-1.41f, 0, 10}, "a snare chip in the SD lane"},
        {EChannel::HiHatOpen, 0, false, {-2.3f, 0, 0}, "open hi-hat in the HH lane, at the judge line"},
        {EChannel::RideCymbal, -3, false, {3.19f, 0, -3}, "ride in the CY lane, past the line"},
        {EChannel::BarLine, 12.5f, false, {0, 0.01f, 12.5f}, "a bar line lies just above the track"},
        {EChannel::BassDrum, -22, true, {-0.445f, 0, 22}, "reverse scroll: distance -22 stands at z 22"},
        {EChannel::BeatLine, -5, true, {0, 0.01f, 5}, "a beat line in reverse scroll"},
    };
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        scene.Flip(c.flip);
        CChip chip(c.channel);
        Shown(scene, chip, c.distance);
        ExpectNear(LocalOf(scene, chip), c.at);
        scene.DestoryChipGameObject(chip);
    }
}

TEST(ChipPlacement, ChipsLieFlatInTheFlatViewAndFaceTheCameraInPerspective) {
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    CChip chip(EChannel::Snare);
    scene.On3D(false);
    Shown(scene, chip, 4);
    engine::Transform& t = scene.m_ObjPool.Find(chip)->transform();
    EXPECT_LT(engine::scene::Angle(t.localRotation(), engine::scene::Euler(90, 0, 0)), 0.01f);

    scene.On3D(true);
    world.world->driver.StepFor(0.5);  // the camera at its Default preset
    for (float d : {8.0f, 2.0f, 0.0f, -2.0f}) {
        SCOPED_TRACE(d);
        chip.DistanceFromBar = d;
        scene.MoveChipGameObject(chip);
        // Forward points from the camera to the chip (in the track's up-and-along plane), the
        // picture's top away from the player.
        const glm::vec3 camera = scene.m_Camera1->transform().position();
        glm::vec3 v = t.position() - camera;
        v.x = 0;
        EXPECT_GT(glm::dot(glm::normalize(t.forward()), glm::normalize(v)), 0.9999f);
        EXPECT_GT(t.up().z, 0);
    }
}

TEST(ChipPlacement, SplineTrackRunsFromTheSplinesStartToItsEndAndClampsBeyond) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.difficulty = 1;
    GameScene3& scene = world.Start(Song(), settings);
    ASSERT_TRUE(scene.IsSplineTrack());
    engine::Spline& spline = *scene.m_Spline;
    // Bend the middle of the track: the ends keep their places and their direction along z.
    for (size_t i = 2; i <= 4; ++i)
        spline.SetNodePosition(i, spline.Node(i).position + glm::vec3(1.5f, 0, 0));
    const float sd = scene.m_LanePosition[static_cast<size_t>(ELane::SD)];
    struct Case {
        float distance;
        glm::vec3 at;
        const char* why;
    };
    const Case cases[] = {
        {-3.5f, {sd, 0, -3.5f}, "distance -3.5 at the spline's start"},
        {30, {sd, 0, 30}, "distance 30 at its end"},
        {-9, {sd, 0, -3.5f}, "before the start: clamped to it"},
        {50, {sd, 0, 30}, "beyond the end: clamped to it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CChip chip(EChannel::Snare);
        Shown(scene, chip, c.distance);
        ExpectNear(LocalOf(scene, chip), c.at, 1e-3f);
        scene.DestoryChipGameObject(chip);
    }
    // In between the chip follows the bend, and a bar line rides the spline's middle.
    CChip chip(EChannel::Snare), bar(EChannel::BarLine);
    Shown(scene, chip, 15);
    Shown(scene, bar, 15);
    EXPECT_GT(LocalOf(scene, chip).x, sd + 1.0f);
    EXPECT_NEAR(LocalOf(scene, chip).x - LocalOf(scene, bar).x, sd, 1e-3f);
    EXPECT_NEAR(LocalOf(scene, bar).y, 0.01f, 1e-4f);
}

TEST(ChipPlacement, SoftChipsShowTheirPianoLookAndHeavyOnesTheirAccent) {
    struct Case {
        int softOrHeavy;
        bool piano, ownPicture, accent;
        const char* why;
    };
    const Case cases[] = {
        {0, false, true, false, "normal"},
        {1, true, false, false, "soft: the Piano child instead of the chip's own picture"},
        {2, false, true, true, "heavy: the accent over it"},
        {0, false, true, false, "normal again, on the object the heavy chip left in the pool"},
    };
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    engine::GameObject* reused = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CChip chip(EChannel::HighTom);
        chip.SoftOrHeavy = c.softOrHeavy;
        Shown(scene, chip, 5);
        engine::GameObject* object = scene.m_ObjPool.Find(chip);
        ASSERT_NE(object, nullptr);
        if (reused) {
            EXPECT_EQ(object, reused) << "the parked object is taken again";
        }
        reused = object;
        EXPECT_EQ(object->Find("Piano")->activeSelf(), c.piano);
        EXPECT_EQ(object->GetComponent<engine::SpriteRenderer>()->enabled(), c.ownPicture);
        EXPECT_EQ(object->Find("Accent")->activeSelf(), c.accent);
        scene.DestoryChipGameObject(chip);
        EXPECT_EQ(scene.m_ObjPool.Find(chip), nullptr);
        ExpectNear(object->transform().localPosition(), ChipPool::kParkedPosition);
    }
}

TEST(ChipPlacement, ChipsOfClosedLanesOrWithoutTemplatesGetNoObject) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.lanes = 5;
    GameScene3& scene = world.Start(Song(), settings);
    CChip lowTom(EChannel::LowTom), guitar(EChannel::Guitar_Open), unnamed(static_cast<EChannel>(29));
    for (CChip* chip : {&lowTom, &guitar, &unnamed}) Shown(scene, *chip, 3);
    EXPECT_EQ(scene.m_ObjPool.Find(lowTom), nullptr) << "LT is closed in five lanes";
    EXPECT_EQ(scene.m_ObjPool.Find(guitar), nullptr) << "no pool for a guitar channel";
    EXPECT_EQ(scene.m_ObjPool.Find(unnamed), nullptr) << "a pooled channel without a note template";
    EXPECT_TRUE(world.world->app.LogCapture().Contains("No note template for channel 29"));
}

TEST(ChipPlacement, PoolsStopGrowingOnceTheSongIsUnderWay) {
    ChartBuilder chart;
    chart.Bpm(150).Bgm(1);
    for (int bar = 1; bar <= 24; ++bar) {
        chart.Chips(bar, dtx::kSnare, "0101010101010101")
            .Chips(bar, dtx::kHiHat, "01010101")
            .Chips(bar, dtx::kBassDrum, "0100000001000000");
    }
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(chart);
    const auto objects = [&] { return scene.lineListRoot->childCount(); };
    world.StepToTime(9000);  // a full view of chips has come and gone
    const size_t warm = objects();
    ASSERT_GT(warm, 30u);
    size_t mostShown = 0;
    for (double t = 9000; t < 30000; t += 500) {
        world.StepToTime(t);
        EXPECT_EQ(objects(), warm) << "at " << t << " ms";
        mostShown = std::max(mostShown, scene.m_ObjPool.ShownCount());
        // Every object is either shown or parked in its channel's queue.
        size_t parked = 0;
        for (EChannel c : {EChannel::Snare, EChannel::HiHatClose, EChannel::BassDrum, EChannel::BarLine,
                           EChannel::BeatLine}) {
            parked += scene.m_ObjPool.ParkedCount(c);
        }
        EXPECT_EQ(parked + scene.m_ObjPool.ShownCount(), warm);
    }
    EXPECT_GT(mostShown, 20u);
    // Bar and beat lines span the track whether new or taken from the pool.
    for (const auto& [chip, object] : scene.m_ObjPool.Shown()) {
        if (chip->Channel != EChannel::BarLine && chip->Channel != EChannel::BeatLine) continue;
        EXPECT_NEAR(object->GetComponent<engine::SpriteRenderer>()->DrawSize().x, scene.m_BarLineWidth, 1e-5);
    }
    // At the end every object goes back to its pool.
    scene.DestoryAllChipsGameObject();
    EXPECT_EQ(scene.m_ObjPool.ShownCount(), 0u);
}

TEST(ChipPlacement, AChipIsDrawnAtTheJudgeLineInTheFrameWhoseClockReadsItsTime) {
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    CChip* chip = world.FirstChip(EChannel::Snare);
    ASSERT_NE(chip, nullptr);
    const double time = chip->noteOnTime_ms;
    const double frame_ms = runtest::RunDriver::kFrame * 1000;
    world.StepToTime(time - 3 * frame_ms);
    auto* logic = dynamic_cast<GameLogic*>(&world.Run().Logic(LogicType::Game));
    ASSERT_NE(logic, nullptr);
    const float speed = logic->ScrollSpeedDrums();
    for (int k = 2; k >= -1; --k) {
        world.world->driver.Step(runtest::RunDriver::kFrame);
        const double clock = world.Run().LastedTime_ms.load();
        SCOPED_TRACE(clock);
        ASSERT_NEAR(clock, time - k * frame_ms, 1e-6);
        // The drawn picture of this frame: the chip's sprite where this frame's clock puts it.
        const auto* renderer = scene.m_ObjPool.Find(*chip)->GetComponent<engine::SpriteRenderer>();
        const auto& list = world.world->app.Runtime().LastDrawList();
        const auto item = std::find_if(list.items.begin(), list.items.end(),
                                       [&](const engine::DrawItem& i) { return i.source == renderer; });
        ASSERT_NE(item, list.items.end());
        EXPECT_NEAR(item->world[3].z, static_cast<float>((time - clock) * speed), 1e-4);
    }
}
