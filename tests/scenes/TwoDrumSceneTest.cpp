// The two-drum scene: only snare, bass-drum and bar-line chips along its lane, hits that draw
// only for those two drums, chips flying along their arcs into the counters (also after a Miss),
// MIDI hits held for the next fixed step, and a restart during a flight.
#include <gtest/gtest.h>

#include "charts/CChip.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Text.h"
#include "engine/render/ParticleSystem.h"
#include "scenes/CanvasSceneWorld.h"
#include "scenes/GameScene4.h"
#include "ui/framework/TweenCurve.h"

using Kessaro::CChip;
using Kessaro::EChannel;
using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

// Each pair of digits is one slot of the bar: bass drum on quarters 1 and 3, snare on 2 and 4,
// hi-hat together with the bass drum. The hi-hat is there so that a test can see it left out.
ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    for (int bar = 2; bar < 12; ++bar) {
        chart.Chips(bar, dtx::kBassDrum, "01000100")
            .Chips(bar, dtx::kSnare, "00010001")
            .Chips(bar, dtx::kHiHat, "0101");
    }
    return chart;
}

GameScene4& StartTwoDrums(scenetest::CanvasSceneWorld& world) {
    world.StartScene(4, Song());
    return world.SceneAs<GameScene4>();
}

// Without a chip the hit counts as one that matched nothing, but it still carries a pad, judge,
// combo and score for the scene to draw.
HitEvent HitOf(CChip* chip, EPad pad, Judge judge, int combo, int score) {
    HitEvent hit;
    hit.m_IsHit = chip != nullptr;
    hit.m_Chip = chip;
    hit.m_Pad = pad;
    hit.m_Judge = judge;
    hit.m_Combo = combo;
    hit.m_Score = score;
    return hit;
}

bool Playing(engine::Animation* anim) { return anim && anim->isPlaying(); }
// `path` must name a child that exists; a child without an Animation merely counts as not playing.
bool Playing(engine::GameObject& lane, const char* path) {
    return Playing(lane.Find(path)->GetComponent<engine::Animation>());
}

}  // namespace

TEST(TwoDrumScene, OnlySnareBassDrumAndBarLineChipsAreShown) {
    scenetest::CanvasSceneWorld world;
    GameScene4& scene = StartTwoDrums(world);
    EXPECT_FALSE(world.LogHas("lacks"));
    EXPECT_EQ(scene.Layout()->parent(), world.canvas);
    EXPECT_EQ(scene.Layout()->GetSiblingIndex(), 0);
    EXPECT_EQ(scene.uiLanes.size(), 1u);
    // Runs far enough into the song for chips to be on the lane; the checks below would prove
    // little on an empty pool.
    world.StepToTime(5000);
    std::set<EChannel> shown;
    for (const auto& [chip, object] : scene.m_ObjPool.Shown()) {
        shown.insert(chip->Channel);
        // Bar lines are in the pool too but are left out of the parent and position checks.
        if (chip->Channel == EChannel::BarLine) continue;
        EXPECT_EQ(object->parent(), scene.chipRoot);
        EXPECT_FLOAT_EQ(object->transform().localPosition().x, chip->DistanceFromBar);
    }
    EXPECT_TRUE(shown.contains(EChannel::Snare));
    EXPECT_TRUE(shown.contains(EChannel::BassDrum));
    EXPECT_FALSE(shown.contains(EChannel::HiHatClose)) << "a hi-hat chip is never shown";
    // Neither chip comes from the chart. Handing them over directly shows that the scene itself
    // turns these channels away.
    CChip beat(EChannel::BeatLine), tom(EChannel::HighTom);
    scene.CreateChipGameObject(beat);
    scene.CreateChipGameObject(tom);
    EXPECT_EQ(scene.ObjectOf(beat), nullptr);
    EXPECT_EQ(scene.ObjectOf(tom), nullptr);
}

TEST(TwoDrumScene, AHiHatHitDrawsNothing) {
    scenetest::CanvasSceneWorld world;
    GameScene4& scene = StartTwoDrums(world);
    // A snare hit sets known values, combo 3 and score 300, which the hi-hat's 9 and 900 would
    // overwrite if they were drawn.
    scene.DoHitEvent(HitOf(nullptr, EPad::SD, Judge::Good, 3, 300));
    world.world->driver.StepFor(1);
    UILane& lane = scene.uiLanes.front();
    // Stopped by hand, so that a playing light below can only come from the hi-hat hit.
    lane.trackLightEffect->Stop();
    CChip hh(EChannel::HiHatClose);
    // Once with a matched chip and once without. The cast gives both list entries the same type,
    // which the loop's list needs.
    for (CChip* chip : {&hh, static_cast<CChip*>(nullptr)}) {
        scene.DoHitEvent(HitOf(chip, EPad::HH, Judge::Perfect, 9, 900));
        EXPECT_FALSE(lane.trackLightEffect->isPlaying());
        EXPECT_EQ(scene.m_ComboNumber->text(), "3");
        EXPECT_EQ(scene.m_ScoreNumber->text(), "300");
    }
}

TEST(TwoDrumScene, APerfectBassDrumFliesIntoItsCounterWhichCountsAndFlashes) {
    scenetest::CanvasSceneWorld world;
    GameScene4& scene = StartTwoDrums(world);
    CChip* bd = world.FirstChip(EChannel::BassDrum);
    ASSERT_NE(bd, nullptr);
    world.StepToTime(bd->noteOnTime_ms);
    // Fetched before the hit, because the chip loses its object on landing and the checks at the
    // end still need it.
    engine::GameObject* object = scene.ObjectOf(*bd);
    ASSERT_NE(object, nullptr);
    world.Hit(EPad::BD);
    world.Settle();
    ASSERT_TRUE(bd->IsFlying);
    engine::GameObject& lane = *scene.uiLanes.front().self;
    EXPECT_TRUE(Playing(lane, "trackLight"));
    EXPECT_TRUE(Playing(lane, "Judge/perfect"));
    EXPECT_TRUE(lane.Find("eff_mz")->GetComponent<engine::ParticleSystem>()->isPlaying());
    EXPECT_TRUE(Playing(scene.m_BDButtonAnim));
    EXPECT_FALSE(Playing(scene.m_SDButtonAnim));
    EXPECT_EQ(scene.m_ComboNumber->text(), "1");
    EXPECT_NE(scene.m_ScoreNumber->text(), "0");
    EXPECT_TRUE(scene.ComboShown());

    // The arc: 0.5 s, 900 canvas units high, ending on the bass-drum counter's target.
    const auto* tween = object->GetComponent<TweenCurve>();
    ASSERT_NE(tween, nullptr);
    EXPECT_FLOAT_EQ(tween->duration, GameScene4::kBDFlight_s);
    // `q` is in the parent's local units; the parent's scale turns it into the 900 that is meant.
    EXPECT_NEAR(tween->q * object->parent()->transform().lossyScale().y, 900, 1e-3);
    const glm::vec3 target = scene.m_TopBDTrans->transform().position();
    // 0.4 s of a 0.5 s flight: late enough to be near the end, early enough that the counter must
    // still read 0.
    world.world->driver.StepFor(0.4);
    EXPECT_EQ(scene.m_HitBDSum->text(), "0") << "still on its way";
    EXPECT_GT(object->transform().position().y, target.y) << "the arc rises above its end";
    ASSERT_TRUE(world.world->driver.StepUntil([&] { return !bd->IsFlying; }, 0.3));
    EXPECT_EQ(scene.m_HitBDSum->text(), "1");
    EXPECT_EQ(scene.m_HitSDSum->text(), "0");
    EXPECT_TRUE(Playing(scene.m_BDLight));
    EXPECT_EQ(scene.ObjectOf(*bd), nullptr) << "back in its pool";
    // The object outlives the flight: it is moved to the parking place for the next chip.
    EXPECT_EQ(object->transform().localPosition(), GameScene4::kParked);
}

TEST(TwoDrumScene, AMissJudgedSnareStillFliesIntoItsCounter) {
    scenetest::CanvasSceneWorld world;
    GameScene4& scene = StartTwoDrums(world);
    scene.DoHitEvent(HitOf(nullptr, EPad::SD, Judge::Good, 5, 500));
    // Lets the combo display's two seconds run out, so that a display seen after the Miss could
    // only have been brought back by it.
    world.world->driver.StepFor(2.1);
    ASSERT_FALSE(scene.ComboShown());
    CChip sd(EChannel::Snare);
    scene.CreateChipGameObject(sd);
    ASSERT_NE(scene.ObjectOf(sd), nullptr);
    // The chip is given, so this Miss is a matched hit, and the flight hangs on the match, not on
    // the judge.
    scene.DoHitEvent(HitOf(&sd, EPad::SD, Judge::Miss, 0, 500));
    EXPECT_TRUE(Playing(*scene.uiLanes.front().self, "Judge/miss"));
    EXPECT_EQ(scene.m_ComboNumber->text(), "0");
    EXPECT_FALSE(scene.ComboShown()) << "a combo of 0 does not bring the display back";
    EXPECT_TRUE(sd.IsFlying);
    EXPECT_FLOAT_EQ(scene.ObjectOf(sd)->GetComponent<TweenCurve>()->duration, GameScene4::kSDFlight_s);
    ASSERT_TRUE(world.world->driver.StepUntil([&] { return !sd.IsFlying; }, 0.6));
    EXPECT_EQ(scene.m_HitSDSum->text(), "1");
    EXPECT_TRUE(Playing(scene.m_SDLight));
}

TEST(TwoDrumScene, MidiHitsWaitForTheNextFixedStepAndAreDrawnInOrder) {
    scenetest::CanvasSceneWorld world;
    GameScene4& scene = StartTwoDrums(world);
    // Hits from MidiIn are put into m_HitEffectEvent and drawn from there, while the keyboard hit
    // at the end of this test skips the queue.
    scene.OnHitEvent(EInputDevice::MidiIn, HitOf(nullptr, EPad::SD, Judge::Good, 1, 100));
    scene.OnHitEvent(EInputDevice::MidiIn, HitOf(nullptr, EPad::BD, Judge::Perfect, 2, 250));
    EXPECT_EQ(scene.m_ScoreNumber->text(), "0") << "not drawn yet";
    EXPECT_EQ(scene.m_HitEffectEvent.size(), 2u);
    const int before = world.world->driver.FixedSteps();
    // Waits for the fixed-step counter and not for a set time, as a frame need not contain a fixed
    // step.
    ASSERT_TRUE(
        world.world->driver.StepUntil([&] { return world.world->driver.FixedSteps() > before; }, 0.1));
    EXPECT_TRUE(scene.m_HitEffectEvent.empty());
    // The score shows 250 and not 100, so the queue was emptied first in, first out.
    EXPECT_EQ(scene.m_ScoreNumber->text(), "250") << "the later one drawn last";
    EXPECT_EQ(scene.m_ComboNumber->text(), "2");
    // Both buttons play, so the earlier hit was drawn as well and not just replaced by the later
    // one.
    EXPECT_TRUE(Playing(scene.m_SDButtonAnim));
    EXPECT_TRUE(Playing(scene.m_BDButtonAnim));
    // A keyboard hit is drawn at once.
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(nullptr, EPad::SD, Judge::Good, 3, 300));
    EXPECT_EQ(scene.m_ScoreNumber->text(), "300");
}

TEST(TwoDrumScene, TheComboDisplayHidesWithinAFixedStepAfterTwoSeconds) {
    scenetest::CanvasSceneWorld world;
    GameScene4& scene = StartTwoDrums(world);
    // Anything the start left on display is gone before the measured hit.
    world.world->driver.StepFor(2.1);
    scene.DoHitEvent(HitOf(nullptr, EPad::BD, Judge::Perfect, 2, 250));
    // Taken before another frame runs, so it is the time of the hit itself.
    const double at = world.world->app.Runtime().Loop().FrameTime();
    ASSERT_TRUE(scene.ComboShown());
    ASSERT_TRUE(world.world->driver.StepUntil([&] { return !scene.ComboShown(); }, 3));
    const double hidden = world.world->app.Runtime().Loop().FrameTime() - at;
    EXPECT_GT(hidden, 2.0);
    // The hiding is done in a fixed step, up to 0.02 s late, and the test looks once a frame,
    // which adds one frame at most.
    EXPECT_LE(hidden, 2.0 + 0.02 + runtest::RunDriver::kFrame);
}

TEST(TwoDrumScene, ARestartDuringAFlightResetsTheCountersAndNoStaleFlightCountsLater) {
    scenetest::CanvasSceneWorld world;
    GameScene4& scene = StartTwoDrums(world);
    // Parks the song's own chips first, so that the only flight is the one started below.
    scene.DestoryAllChipsGameObject();
    CChip bd(EChannel::BassDrum);
    scene.CreateChipGameObject(bd);
    engine::GameObject* object = scene.ObjectOf(bd);
    ASSERT_NE(object, nullptr);
    scene.DoHitEvent(HitOf(&bd, EPad::BD, Judge::Perfect, 4, 400));
    world.world->driver.StepFor(0.2);
    ASSERT_TRUE(bd.IsFlying);
    // Called 0.2 s into the flight, as a restart would. It has to reset the counters and also end
    // the flight, or the old landing would count in the new run.
    scene.DestoryAllChipsGameObject();
    EXPECT_EQ(scene.m_HitBDSum->text(), "0");
    EXPECT_EQ(scene.m_HitSDSum->text(), "0");
    EXPECT_EQ(scene.m_ScoreNumber->text(), "0");
    EXPECT_FALSE(bd.IsFlying);
    // The parked objects serve the next chips, and the one that flew stands where the lane puts it.
    std::vector<CChip> next(scene.ParkedCount(EChannel::BassDrum), CChip(EChannel::BassDrum));
    CChip* reused = nullptr;
    for (CChip& c : next) {
        // There are as many new chips as parked objects, so the pool is emptied and the object
        // that flew must turn up, whatever order the pool hands them out in. The vector has its
        // full size from the start, so the chips' addresses stay the same.
        scene.CreateChipGameObject(c);
        if (scene.ObjectOf(c) == object) reused = &c;
    }
    ASSERT_NE(reused, nullptr);
    reused->DistanceFromBar = 6;
    scene.MoveChipGameObject(*reused);
    // Longer than a whole flight: a tween still alive would have moved the object or counted by
    // now.
    world.world->driver.StepFor(1.0);
    EXPECT_EQ(scene.m_HitBDSum->text(), "0") << "the flight cut short never counts";
    EXPECT_EQ(scene.ObjectOf(*reused), object);
    EXPECT_FLOAT_EQ(object->transform().localPosition().x, 6);
    // The lane moves chips along x only; any other y would be left over from the arc.
    EXPECT_FLOAT_EQ(object->transform().localPosition().y, 0);
}
