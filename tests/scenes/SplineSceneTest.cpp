// The spline lane scene on its real layout: lanes in fixed slots one unit apart on the curve
// (gaps where lanes are closed), chips riding the curve with clamped ends and facing the camera
// without the curve's pitch, bar lines across the middle and no beat lines, hits with their
// judgement texts, hit groups, fill-in effects, lane lines and touch pads.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "charts/CChip.h"
#include "core/LocalConfig.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/input/PointerInput.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"
#include "engine/spline/Spline.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/SineLine.h"

using Kessaro::CChip;
using Kessaro::EChannel;
using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

// Snares sit on bars 3 to 29 only, so the tests that step about half a second before sending their
// own hits do so ahead of the chart's first drum chip.
ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    for (int bar = 3; bar < 30; ++bar) chart.Chips(bar, dtx::kSnare, "01");
    return chart;
}

// Puts a chip on the track by hand, without the song's clock. The object has to be created before
// the move can place it. A chip that gets no object, such as a beat line or a chip of a closed
// lane, goes through the same three steps, so the move has to accept it too. The caller keeps the
// chip alive, since the pool is looked up by it.
CChip& Shown(GameScene1& scene, CChip& chip, float distance) {
    scene.CreateChipGameObject(chip);
    chip.DistanceFromBar = distance;
    scene.MoveChipGameObject(chip);
    return chip;
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The curve's sample at a track distance, worked out here from the curve's length.
engine::CurveSample At(GameScene1& scene, float d) {
    const float length = scene.m_Spline->Length();
    // Track distances from -3.5 to 30 are spread over the whole curve. Distance 0 lands at 3.5 /
    // 33.5, about 10.4% of the length, and 12 at 15.5 / 33.5, about 46.3%. A distance of -9 would
    // give a negative result and is held at 0, while 50 would overshoot and is held at the far
    // end.
    const float s = std::clamp(length * (d + 3.5f) / 33.5f, 0.0f, length);
    return scene.m_Spline->GetSampleAtDistance(s);
}

// A null chip makes an empty hit: m_IsHit is false and only the pad tells the scene which lane is
// meant. With a chip, the pad may stay Unknown. Combo 9 and score 4321 are marker values that a
// test looks for in the trace.
HitEvent HitOf(CChip* chip, Judge judge, EPad pad = EPad::Unknown) {
    HitEvent hit;
    hit.m_IsHit = chip != nullptr;
    hit.m_Chip = chip;
    hit.m_Pad = pad;
    hit.m_Judge = judge;
    hit.m_Combo = 9;
    hit.m_Score = 4321;
    return hit;
}

// The path must lead to an object that has an Animation, because neither lookup is checked here.
bool Playing(engine::GameObject& root, const std::string& path) {
    return root.Find(path)->GetComponent<engine::Animation>()->isPlaying();
}

// Takes the short lane name used under the text root, "HH", not the lane object's "LaneHH".
bool AnyText(GameScene1& scene, const char* lane) {
    engine::GameObject* texts = scene.judgeTextRoot->Find(lane);
    return texts->Find("miss")->activeSelf() || texts->Find("good")->activeSelf() ||
           texts->Find("perfect")->activeSelf();
}

// A missing effect object counts as not playing, so a test can expect false without first checking
// that the effect was made. One playing system anywhere below the object is enough for true.
bool AnyParticles(engine::GameObject* effect) {
    if (!effect) return false;
    std::vector<engine::ParticleSystem*> systems;
    effect->GetComponentsInChildren(systems, true);
    return std::any_of(systems.begin(), systems.end(), [](auto* p) { return p->isPlaying(); });
}

}  // namespace

TEST(SplineScene, LanesKeepTheirEightLaneSlotsOnTheCurveWhateverTheLaneSet) {
    struct Case {
        int lanes;
        std::vector<bool> open;  // LC .. CY
    };
    // The flags go by slot: five lanes leave slots 1, 2, 3, 6 and 7 open, three lanes leave 1, 2
    // and 3.
    const Case cases[] = {
        {8, {true, true, true, true, true, true, true, true}},
        {5, {false, true, true, true, false, false, true, true}},
        {3, {false, true, true, true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lanes);
        scenetest::SceneWorld world;
        scenetest::RunSettings settings;
        settings.lanes = c.lanes;
        GameScene1& scene = world.StartSpline(Song(), settings);
        const engine::CurveSample judge = At(scene, 0);
        // Closed lanes keep their objects and are only switched off, so there are eight children
        // for each lane set and the child index equals the slot.
        ASSERT_EQ(scene.laneListRoot->childCount(), 8u);
        size_t open = 0;
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            engine::GameObject& lane = *scene.laneListRoot->GetChild(i);
            // Slots are spread along plain x from the judge point, not along the curve's own
            // sideways direction as the lane lines are.
            ExpectNear(lane.transform().localPosition(),
                       judge.location + glm::vec3(static_cast<float>(i), 0, 0));
            EXPECT_LT(engine::scene::Angle(lane.transform().localRotation(), judge.Rotation()), 0.01f);
            EXPECT_FLOAT_EQ(scene.m_LanePosition[i], static_cast<float>(i));
            EXPECT_EQ(lane.activeSelf(), c.open[i]);
            if (c.open[i]) ++open;
        }
        // Unlike the lane objects, these records exist for open lanes only. The count has to match
        // before the loop below indexes them.
        ASSERT_EQ(scene.uiLanes.size(), open);
        // The k-th record is the k-th open lane, its light as wide as the lane.
        size_t k = 0;
        // The slot i and the record k drift apart after each closed lane. With five lanes, records
        // 0 to 4 belong to slots 1, 2, 3, 6 and 7, so record 3 is slot 6. The widths are still
        // looked up by slot.
        for (size_t i = 0; i < 8; ++i) {
            if (!c.open[i]) continue;
            EXPECT_EQ(scene.uiLanes[k].self, scene.laneListRoot->GetChild(i));
            EXPECT_FLOAT_EQ(scene.uiLanes[k].self->Find("trackLight")->transform().localScale().x,
                            world.Run().laneWidth[i]);
            ++k;
        }
        // 3.5 is the middle of slots 0 to 7, whichever of them are open, and 0.02 lifts the line
        // off the track.
        ExpectNear(scene.judgeLine->transform().localPosition(), judge.location + glm::vec3(3.5f, 0.02f, 0));
    }
}

TEST(SplineScene, ChipsRideTheCurveInTheirSlotsAndStopAtItsEnds) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.lanes = 5;
    GameScene1& scene = world.StartSpline(Song(), settings);
    const float length = scene.m_Spline->Length();
    // The curve has to be longer than the 33.5 units of track distance mapped onto it. At exactly
    // 33.5 the scaling would be 1, and a scene that forgot to scale would pass as well.
    ASSERT_GT(length, 33.5f);
    const engine::CurveSample start = scene.m_Spline->GetSampleAtDistance(0);
    const engine::CurveSample end = scene.m_Spline->GetSampleAtDistance(length);
    struct Case {
        EChannel channel;
        float distance;
        glm::vec3 at;
        const char* why;
    };
    // The clamped cases compare with the curve's end samples directly, so they don't rely on the
    // clamp in At. Distance 30 reaches the far end exactly, 33.5 / 33.5, and 50 must give the same
    // place. Slots keep their eight-lane numbers although only five lanes are open.
    const Case cases[] = {
        {EChannel::Snare, 0, At(scene, 0).location + glm::vec3(2, 0, 0), "SD at the judge line, slot 2"},
        {EChannel::HiHatOpen, 12, At(scene, 12).location + glm::vec3(1, 0, 0), "open hi-hat in HH, slot 1"},
        {EChannel::BassDrum, -9, start.location + glm::vec3(3, 0, 0), "BD before the near end: clamped"},
        {EChannel::FloorTom, 50, end.location + glm::vec3(6, 0, 0), "FT beyond 30 (touch window): far end"},
        {EChannel::RideCymbal, 30, end.location + glm::vec3(7, 0, 0), "ride in CY, slot 7, at 30"},
        {EChannel::BarLine, 8, At(scene, 8).location + glm::vec3(3.5f, 0, 0), "a bar line across the middle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CChip chip(c.channel);
        Shown(scene, chip, c.distance);
        engine::GameObject* object = scene.m_ObjPool.Find(chip);
        ASSERT_NE(object, nullptr);
        ExpectNear(object->transform().localPosition(), c.at, 1e-3f);
        // The object pointer was fetched before this call and is used after it: releasing a chip
        // parks its object for reuse instead of deleting it.
        scene.DestoryChipGameObject(chip);
        ExpectNear(object->transform().localPosition(), ChipPool::kParkedPosition);
    }
    // The judge distance is the judge line's.
    EXPECT_NEAR(scene.CurveDistance(0), length * 3.5f / 33.5f, 1e-4f);
}

TEST(SplineScene, BeatLinesAreNeverDrawnAndChipsOfClosedLanesGetNoObject) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.lanes = 5;
    GameScene1& scene = world.StartSpline(Song(), settings);
    const size_t before = scene.lineListRoot->childCount();
    CChip beat(EChannel::BeatLine), lowTom(EChannel::LowTom), bar(EChannel::BarLine);
    Shown(scene, beat, 5);
    Shown(scene, lowTom, 5);
    EXPECT_EQ(scene.m_ObjPool.Find(beat), nullptr);
    EXPECT_EQ(scene.m_ObjPool.Find(lowTom), nullptr) << "LT is closed in five lanes";
    // The count rules out an object that was made and then parked, which a lookup by chip would
    // not reveal.
    EXPECT_EQ(scene.lineListRoot->childCount(), before);
    // The bar line goes through the same helper and does get an object, which shows that the two
    // nulls above come from the chips' channels and not from the setup.
    Shown(scene, bar, 5);
    ASSERT_NE(scene.m_ObjPool.Find(bar), nullptr);
    EXPECT_EQ(scene.m_ObjPool.Find(bar)->name(), "BarLine");
}

TEST(SplineScene, ADrumChipFacesTheCameraInTheCurvesHeadingAndRollWithoutItsPitch) {
    scenetest::SceneWorld world;
    GameScene1& scene = world.StartSpline(Song());
    // Far up the curve, where it climbs and turns, so that pitch, heading and roll all differ
    // from zero.
    CChip chip(EChannel::HighTom);
    // Distance 22 is 25.5 / 33.5, about 76% of the way along the curve.
    Shown(scene, chip, 22);
    const engine::CurveSample s = At(scene, 22);
    const glm::vec3 e = engine::scene::ToEuler(s.Rotation());
    // The remainder folds angles into -180 to 180, so a pitch of 359.5 degrees counts as -0.5 and
    // is rightly taken as nearly flat.
    ASSERT_GT(std::fabs(std::remainder(e.x, 360.0f)), 1.0f) << "the curve climbs here";
    ASSERT_GT(std::fabs(std::remainder(e.y, 360.0f)), 1.0f) << "the curve turns here";
    engine::Transform& t = scene.m_ObjPool.Find(chip)->transform();
    const glm::vec3 cam = scene.m_Camera1->transform().position();
    const glm::vec3 p = t.position();
    // The x part is left out, so the view direction lies in the y-z plane and a chip in an outer
    // lane isn't turned sideways towards the camera.
    const glm::vec3 v = glm::normalize(glm::vec3(0, p.y - cam.y, p.z - cam.z));
    // The curve's frame without its pitch: the roll about z, then the heading about y.
    const glm::quat frame = glm::angleAxis(glm::radians(e.y), glm::vec3(0, 1, 0)) *
                            glm::angleAxis(glm::radians(e.z), glm::vec3(0, 0, 1));
    const glm::quat local = t.localRotation();
    // The chip's forward axis points from the camera towards the chip. A dot product above 0.9999
    // allows about 0.8 degrees of error. Forward alone would leave the turn about that axis open,
    // which is why the up axis is checked too.
    EXPECT_GT(glm::dot(local * glm::vec3(0, 0, 1), frame * v), 0.9999f);
    // Its up: the world's up turned square to the view, then into the frame.
    const glm::vec3 up = glm::normalize(glm::vec3(0, 1, 0) - v * glm::dot(v, glm::vec3(0, 1, 0)));
    EXPECT_GT(glm::dot(local * glm::vec3(0, 1, 0), frame * up), 0.9999f);
}

TEST(SplineScene, AHitLightsItsLaneAndPlaysItsJudgementTextAndTakesItsChip) {
    scenetest::SceneWorld world;
    GameScene1& scene = world.StartSpline(Song());
    world.world->driver.StepFor(0.6);
    engine::GameObject& sd = *scene.laneListRoot->Find("LaneSD");
    CChip chip(EChannel::Snare);
    scene.CreateChipGameObject(chip);
    world.world->trace.Clear();
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(&chip, Judge::Good));
    EXPECT_TRUE(world.world->trace.Has("PlayCtrlUI.OnSetComboNum 9"));
    EXPECT_TRUE(world.world->trace.Has("PlayCtrlUI.OnSetScoreNum 4321"));
    EXPECT_TRUE(Playing(sd, "Drum"));
    EXPECT_TRUE(Playing(sd, "trackLight"));
    EXPECT_TRUE(sd.Find("eff_mz")->GetComponent<engine::ParticleSystem>()->isPlaying());
    EXPECT_TRUE(Playing(*scene.judgeTextRoot, "SD/good"));
    EXPECT_FALSE(AnyText(scene, "HH"));
    // The hit has already released the chip's object within the call, with no frame stepped in
    // between.
    EXPECT_EQ(scene.m_ObjPool.Find(chip), nullptr);

    // Without a chip the pad's lane flashes (open hi-hat on HH, ride on CY), with no text.
    struct Case {
        EPad pad;
        const char* lane;
        const char* texts;
    };
    const Case cases[] = {
        {EPad::HHO, "LaneHH", "HH"}, {EPad::RD, "LaneCY", "CY"}, {EPad::HP, "LaneHH", "HH"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lane);
        // The first and third cases use the same lane, so the earlier flash must run out before
        // the next hit. Otherwise the check after the hit would pass on the old animation.
        world.world->driver.StepFor(0.6);
        engine::GameObject& lane = *scene.laneListRoot->Find(c.lane);
        ASSERT_FALSE(Playing(lane, "Drum"));
        scene.OnHitEvent(EInputDevice::Keyboard, HitOf(nullptr, Judge::None, c.pad));
        EXPECT_TRUE(Playing(lane, "Drum"));
        EXPECT_FALSE(AnyText(scene, c.texts));
    }
}

TEST(SplineScene, HitGroupsFlashTheLaneLinesAndBigOnesShakeTheCamera) {
    struct Case {
        std::vector<EChannel> chips;
        bool flash, big;
    };
    // Size alone doesn't decide: the third group has three hits like the second, but with the
    // snare twice, and gets neither effect. Nor is a pair enough, as the last group shows.
    const Case cases[] = {
        {{EChannel::BassDrum, EChannel::HighTom}, true, false},
        {{EChannel::Snare, EChannel::BassDrum, EChannel::LowTom}, true, true},
        {{EChannel::BassDrum, EChannel::Snare, EChannel::Snare}, false, false},
        {{EChannel::FloorTom, EChannel::HighTom}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chips.size());
        // A fresh world for each group keeps a flash, shake or running effect from leaking into
        // the next one.
        scenetest::SceneWorld world;
        GameScene1& scene = world.StartSpline(Song());
        world.world->driver.StepFor(0.5);
        std::vector<CChip> chips;
        // All chips are added before any address is taken. The hits carry pointers into this
        // vector, and a later emplace_back could move its elements.
        for (EChannel e : c.chips) chips.emplace_back(e);
        for (CChip& chip : chips) scene.OnHitEvent(EInputDevice::Keyboard, HitOf(&chip, Judge::Perfect));
        // The hits were sent without a frame between them and wait in m_HitSpecialEvent. Stepping
        // until it is empty means the group has been dealt with, and the 0.2 limit turns a group
        // that stays there into a failure.
        ASSERT_TRUE(world.world->driver.StepUntil([&] { return scene.m_HitSpecialEvent.Empty(); }, 0.2));
        const engine::LineRenderer& line = *scene.m_SineLines[4]->lineRenderer;
        EXPECT_NEAR(line.startColor.r, c.flash ? 1.0f : 0.8f, 1e-5);
        EXPECT_EQ(AnyParticles(scene.m_Effects.EffectObject(FillInEffects::kBigHitGroup)), c.big);
        EXPECT_EQ(scene.m_CameraAnim1->IsPlaying("shake"), c.big);
    }
}

TEST(SplineScene, LaneLinesFollowTheCurveAtTheirSidewaysPlaces) {
    scenetest::SceneWorld world;
    GameScene1& scene = world.StartSpline(Song());
    world.world->driver.StepFor(0.1);
    ASSERT_EQ(scene.m_SineLines.size(), 9u);
    ASSERT_EQ(scene.samples.size(), static_cast<size_t>(GameScene1::Step));
    for (size_t i = 0; i < scene.m_SineLines.size(); ++i) {
        SCOPED_TRACE(i);
        const SineLine& l = *scene.m_SineLines[i];
        EXPECT_FLOAT_EQ(l.m_PositionX, static_cast<float>(i) - 0.5f) << "between the slots";
        ASSERT_EQ(l.lineRenderer->positionCount(), static_cast<size_t>(GameScene1::Step));
        EXPECT_FLOAT_EQ(l.Width(), 0.03f);
        EXPECT_NEAR(l.lineRenderer->startColor.r, 0.8f, 1e-6);
        EXPECT_NEAR(l.lineRenderer->startColor.a, 1.0f, 1e-6);
        // At rest, point k lies beside sample k, just above the track.
        for (size_t k : {size_t{0}, size_t{50}, size_t{99}}) {
            const engine::CurveSample& s = scene.samples[k];
            // Samples are a hundredth of the length apart, counted from 0, so sample 50 is halfway
            // and sample 99 stops one hundredth short of the far end.
            EXPECT_NEAR(s.distanceInCurve, scene.m_Spline->Length() * static_cast<float>(k) / 100, 1e-3);
            ExpectNear(l.lineRenderer->GetPosition(k),
                       s.location + s.Sideways() * l.m_PositionX + glm::vec3(0, 0.01f, 0), 1e-4f);
        }
    }
}

TEST(SplineScene, APerfectAtAFillInsPositionPlaysItsEffectAndAGoodDoesNot) {
    ChartBuilder chart;
    // Each pair of characters is one position in the bar: the snares fall at its start and its
    // middle, and the fill-in numbered 02 at its start. The first snare therefore shares the
    // fill-in's position.
    chart.Bpm(120).Bgm(1).Chips(2, dtx::kSnare, "0101").Chips(2, "53", "0200");
    scenetest::SceneWorld world;
    GameScene1& scene = world.StartSpline(chart);
    CChip* snare = world.FirstChip(EChannel::Snare);
    ASSERT_NE(snare, nullptr);
    engine::GameObject* effect = scene.m_Effects.EffectObject(2);
    ASSERT_NE(effect, nullptr);
    world.world->driver.StepFor(1.2);
    // The Good has to come first. After the Perfect the particles are running, and the check for
    // no effect could no longer tell the two apart.
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(snare, Judge::Good));
    EXPECT_FALSE(AnyParticles(effect));
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(snare, Judge::Perfect));
    EXPECT_TRUE(AnyParticles(effect));
}

namespace {

// The box centre is in the collider's own space, so it goes through the object's transform before
// the camera projects it. The result depends on the camera pose and screen size at the time of the
// call.
glm::vec2 ScreenPointOf(GameScene1& scene, const std::string& collider) {
    engine::GameObject* o = scene.laneListRoot->Find(collider);
    const auto* box = o->GetComponent<engine::BoxCollider>();
    const glm::vec3 p = scene.m_Camera1->WorldToScreenPoint(o->transform().TransformPoint(box->center));
    return {p.x, p.y};
}

// Each phase is followed by two frames, so the press has been stepped through before the release
// arrives. Both phases must carry the same finger number to belong to one touch.
void Tap(scenetest::SceneWorld& world, int finger, glm::vec2 at) {
    auto& pointer = world.world->app.Runtime().Pointer();
    pointer.PushTouch(finger, engine::TouchPhase::Began, at);
    world.world->driver.Step(0.01);
    world.world->driver.Step(0.01);
    pointer.PushTouch(finger, engine::TouchPhase::Ended, at);
    world.world->driver.Step(0.01);
    world.world->driver.Step(0.01);
}

}  // namespace

TEST(SplineScene, ATapOnAPadAtTheJudgeLineHitsThatPadAndAMinimisedWindowTakesNoTaps) {
    struct Case {
        const char* collider;
        EChannel sound;
    };
    const Case cases[] = {
        {"LaneSD/Fore", EChannel::Snare},      {"LaneCY/Back", EChannel::RideCymbal},
        {"LaneHH/Fore", EChannel::HiHatClose}, {"LaneHH/Back", EChannel::HiHatOpen},
        {"LaneBD/Fore", EChannel::BassDrum},
    };
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.touch = true;
    settings.mute = false;
    GameScene1& scene = world.StartSpline(Song(), settings);
    int finger = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collider);
        world.world->trace.Clear();
        Tap(world, finger++, ScreenPointOf(scene, c.collider));
        // Comparing the whole list also catches a pad that sounds twice for one tap. The last
        // number is the channel, which tells the front and back of a lane apart, as with closed
        // and open hi-hat.
        EXPECT_EQ(
            world.world->trace.Starting("Sound.PlayDrumPad"),
            std::vector<std::string>{"Sound.PlayDrumPad -1 " + std::to_string(static_cast<int>(c.sound))});
    }
    // With no picture to point into, the same tap does nothing.
    auto& rt = world.world->app.Runtime();
    const int w = rt.ScreenWidth(), h = rt.ScreenHeight();
    // The point is worked out while the screen still has its height, so the tap below aims at a
    // spot that is known to be valid and only the missing picture can stop it.
    const glm::vec2 sd = ScreenPointOf(scene, "LaneSD/Fore");
    rt.SetScreenSize(w, 0);
    world.world->trace.Clear();
    Tap(world, finger++, sd);
    EXPECT_TRUE(world.world->trace.Starting("Sound.PlayDrumPad").empty());
    rt.SetScreenSize(w, h);
}

TEST(SplineScene, TheReverseScrollAndWriteModeLeaveTheCurveAlone) {
    scenetest::SceneWorld world;
    GameScene1& scene = world.StartSpline(Song());
    CChip chip(EChannel::Snare);
    Shown(scene, chip, 6);
    const glm::vec3 at = scene.m_ObjPool.Find(chip)->transform().localPosition();
    world.Run().OnFlip();
    EXPECT_FALSE(world.Run().isFlip);
    EXPECT_EQ(scene.m_Flip, 1);
    ExpectNear(scene.m_ObjPool.Find(chip)->transform().localPosition(), at);
    world.Run().OnWriting();
    EXPECT_FALSE(world.Run().isFlip);
    EXPECT_NE(scene.m_ObjPool.Find(chip), nullptr) << "no write mode here: the shown chips stay";
}

TEST(SplineScene, TheHoldAndDragZoomBlendsTheCameraBetweenItsTwoPoses) {
    scenetest::SceneWorld world;
    GameScene1& scene = world.StartSpline(Song());
    auto& pointer = world.world->app.Runtime().Pointer();
    const float rigX = scene.m_CameraAnim1->transform().localPosition().x;
    // Nothing in the scene calls the zoom: the test passes each frame's touches to it.
    const auto frame = [&] {
        // The step comes first so that a touch pushed before this call has reached the pointer by
        // the time the zoom reads it.
        world.world->driver.Step(0.01);
        scene.TouchHoldChangeGameMode();
    };
    const glm::vec2 start{600, 200};
    pointer.PushTouch(3, engine::TouchPhase::Began, start);
    frame();
    for (int i = 0; i < 110; ++i) frame();  // held still for more than a second
    pointer.PushTouch(3, engine::TouchPhase::Moved, start + glm::vec2(0, 100));
    frame();
    // The values below are plain midpoints of the two poses, so they hold only at a scale of
    // exactly one half. Height, for example, is (7.34 + 4.41) / 2 = 5.875, and the field of view
    // (60 + 30.4) / 2 = 45.2.
    ASSERT_NEAR(scene.CameraScale(), 0.5f, 1e-5);
    const glm::vec3 rig = scene.m_CameraAnim1->transform().localPosition();
    EXPECT_FLOAT_EQ(rig.x, rigX) << "x is kept";
    EXPECT_NEAR(rig.y, (7.34f + 4.41f) / 2, 1e-4);
    EXPECT_NEAR(rig.z, (0.09f - 5.78f) / 2, 1e-4);
    EXPECT_NEAR(scene.m_Camera1->transform().localEulerAngles().x, (70 + 31) / 2.0f, 0.01f);
    EXPECT_NEAR(scene.m_Camera1->fieldOfView, (60 + 30.4f) / 2, 1e-4);
    pointer.PushTouch(3, engine::TouchPhase::Ended, start);
    frame();
}

TEST(SplineScene, ThroughASongThePoolsStopGrowingAndNoBeatLineIsEverMade) {
    ChartBuilder chart;
    chart.Bpm(150).Bgm(1);
    // A bar lasts 1.6 s at 150 BPM, so 24 bars fill 38.4 s and chips are still coming when the
    // checks end at 30 s. Each bar brings 8 snares, 4 hi-hats and 2 bass drums.
    for (int bar = 1; bar <= 24; ++bar) {
        chart.Chips(bar, dtx::kSnare, "0101010101010101")
            .Chips(bar, dtx::kHiHat, "01010101")
            .Chips(bar, dtx::kBassDrum, "0100000001000000");
    }
    scenetest::SceneWorld world;
    LocalConfig::isShowBarLine = true;
    scenetest::RunSettings settings;
    settings.autoPlay = true;
    GameScene1& scene = world.StartSpline(chart, settings);
    const auto objects = [&] { return scene.lineListRoot->childCount(); };
    world.StepToTime(9000);
    // After nine seconds the pools should have met their peak demand. From here a steady pattern
    // must be served by reuse alone, so any growth means that objects aren't coming back.
    const size_t warm = objects();
    ASSERT_GT(warm, 20u);
    bool barShown = false;
    for (double t = 9000; t < 30000; t += 500) {
        world.StepToTime(t);
        EXPECT_EQ(objects(), warm) << "at " << t << " ms";
        size_t parked = 0;
        for (EChannel c : {EChannel::Snare, EChannel::HiHatClose, EChannel::BassDrum, EChannel::BarLine})
            parked += scene.m_ObjPool.ParkedCount(c);
        // Each object under the line root is either parked or shown. A smaller sum would mean one
        // that was lost to the pool without being released, a larger one an object counted twice.
        EXPECT_EQ(parked + scene.m_ObjPool.ShownCount(), warm);
        EXPECT_EQ(scene.m_ObjPool.ParkedCount(EChannel::BeatLine), 0u);
        for (const auto& [chip, object] : scene.m_ObjPool.Shown()) {
            EXPECT_NE(chip->Channel, EChannel::BeatLine);
            barShown = barShown || chip->Channel == EChannel::BarLine;
            // Auto play takes each drum chip away at the judge line.
            if (chip->Channel != EChannel::BarLine) {
                // The slack of 0.5 lets a chip run slightly past the line before the frame that
                // takes it away.
                EXPECT_GT(chip->DistanceFromBar, -0.5f);
            }
        }
    }
    EXPECT_TRUE(barShown) << "bar lines ride the curve";
}
