// Hits drawn by the default lane scene: the overlay's numbers, the lane's pad, light, judgement
// text and sparks, nothing for a closed lane, the played chip taken away (kept in reverse scroll),
// hit groups with their 37.5 ms window, and fill-in effects only on a Perfect.
#include <gtest/gtest.h>

#include "charts/CChip.h"
#include "engine/anim/Animation.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/HitGroup.h"
#include "scenes/parts/SineLine.h"

using Kessaro::CChip;
using Kessaro::EChannel;
using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

// The tests that use this chart hit chips they build themselves, so it only has to give the scene
// a song to run.
ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(3, dtx::kSnare, "01");
    return chart;
}

// A null chip makes the event a pad stroke that met no chip: m_IsHit turns false and the pad is
// then the sole hint at the lane. Combo 7, score 1234 and fever score 56 are fixed, so a test can
// look for exactly these numbers in the trace.
HitEvent HitOf(CChip* chip, Judge judge, EPad pad = EPad::Unknown) {
    HitEvent hit;
    hit.m_IsHit = chip != nullptr;
    hit.m_Chip = chip;
    hit.m_Pad = pad;
    hit.m_Judge = judge;
    hit.m_Combo = 7;
    hit.m_Score = 1234;
    hit.m_FeverScore = 56;
    return hit;
}

// The path must name a child that carries an Animation, as neither lookup is checked before use.
bool Playing(engine::GameObject& lane, const char* path) {
    auto* anim = lane.Find(path)->GetComponent<engine::Animation>();
    return anim->isPlaying();
}

// One playing system anywhere under the effect is enough. A null effect counts as silent, so
// callers can pass the result of a lookup without testing it first.
bool AnyParticles(engine::GameObject* effect) {
    if (!effect) return false;
    std::vector<engine::ParticleSystem*> systems;
    effect->GetComponentsInChildren(systems, true);
    return std::any_of(systems.begin(), systems.end(), [](auto* p) { return p->isPlaying(); });
}

}  // namespace

// Feeds a bare group with times of its own, without a scene or a clock, so both sides of the
// window's edge can be tested exactly.
TEST(HitGroup, AGroupEndsJustAfterItsWindowAndFlashesOnlyForAKickAndATom) {
    struct Case {
        std::vector<EChannel> chips;
        bool flash, big;
        const char* why;
    };
    // Snare and bass drum count as one kind and the toms as the other; a flash needs both. Big
    // needs three hits on top of that: snare and high tom flash but stay small, while bass drum,
    // low tom and a hit without a chip make three and are big.
    const Case cases[] = {
        {{EChannel::Snare, EChannel::HighTom}, true, false, "snare and high tom flash the lines"},
        {{EChannel::Snare, EChannel::BassDrum, EChannel::FloorTom},
         true,
         true,
         "three with both kinds: the big one"},
        {{EChannel::BassDrum, EChannel::Snare}, false, false, "kicks alone do nothing"},
        {{EChannel::LowTom, EChannel::FloorTom, EChannel::HighTom}, false, false, "toms alone do nothing"},
        {{EChannel::BassDrum, EChannel::LowTom, EChannel::Invalid},
         true,
         true,
         "a hit without a chip counts"},
        {{EChannel::HiHatClose, EChannel::Cymbal, EChannel::RideCymbal}, false, false, "cymbals are neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<CChip> chips;
        for (EChannel e : c.chips) chips.emplace_back(e);
        HitGroup group;
        // The hits keep pointers into the vector, so they are made only once it is full; growing
        // it later could move the chips and leave those pointers dangling.
        for (size_t i = 0; i < chips.size(); ++i) {
            group.Add(HitOf(chips[i].Channel == EChannel::Invalid ? nullptr : &chips[i], Judge::Perfect),
                      1000 + 10.0 * static_cast<double>(i));
        }
        EXPECT_DOUBLE_EQ(group.FirstHitTime(), 1000);
        // The window runs from the first hit and later ones don't extend it: with three hits the
        // last comes at 1020, yet the group is due just after 1037.5. A call that comes too early
        // must leave the group as it was, since the next call still has to find it.
        EXPECT_FALSE(group.TakeIfDue(1037.5)) << "37.5 ms after the first hit is still inside";
        const auto verdict = group.TakeIfDue(1037.6);
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->kickAndTom, c.flash);
        EXPECT_EQ(verdict->Big(), c.big);
        // Taking the verdict also clears the group, so one group can't set off its effects twice.
        EXPECT_TRUE(group.Empty());
    }
}

TEST(HitsAndEffects, AHitLightsItsLaneShowsItsJudgementAndTakesItsChip) {
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(Song());
    engine::GameObject& sd = *scene.laneListRoot->Find("LaneSD");
    CChip chip(EChannel::Snare);
    // The chip needs an object in the pool before the hit, or finding none afterwards would prove
    // nothing.
    scene.CreateChipGameObject(chip);
    // Drops what the start has traced, so the entries looked for below can only come from this
    // hit.
    world.world->trace.Clear();
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(&chip, Judge::Good));
    EXPECT_TRUE(world.world->trace.Has("PlayCtrlUI.OnSetComboNum 7"));
    EXPECT_TRUE(world.world->trace.Has("PlayCtrlUI.OnSetScoreNum 1234"));
    EXPECT_TRUE(world.world->trace.Has("PlayCtrlUI.OnSetFeverScoreNum 56 false"));
    EXPECT_TRUE(Playing(sd, "Drum"));
    EXPECT_TRUE(Playing(sd, "trackLight"));
    EXPECT_TRUE(sd.Find("Judge/good")->activeSelf());
    EXPECT_FALSE(sd.Find("Judge/perfect")->activeSelf());
    EXPECT_TRUE(sd.Find("eff_mz")->GetComponent<engine::ParticleSystem>()->isPlaying());
    EXPECT_EQ(scene.m_ObjPool.Find(chip), nullptr) << "the played chip is taken away";

    // A Perfect right after takes the Good's place over the lane.
    CChip next(EChannel::Snare);
    // This chip was never given an object, so the hit also has to work when the pool has nothing
    // to take away.
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(&next, Judge::Perfect));
    EXPECT_TRUE(sd.Find("Judge/perfect")->activeSelf());
    EXPECT_FALSE(sd.Find("Judge/good")->activeSelf());
    world.world->driver.StepFor(1.0);
    EXPECT_FALSE(sd.Find("Judge/perfect")->activeSelf()) << "the text goes when its clip ends";

    // In reverse scroll the played chip stays; a hit without a chip lights the pad's lane only.
    scene.Flip(true);
    CChip kept(EChannel::Snare);
    scene.CreateChipGameObject(kept);
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(&kept, Judge::Perfect));
    EXPECT_NE(scene.m_ObjPool.Find(kept), nullptr);
    engine::GameObject& hh = *scene.laneListRoot->Find("LaneHH");
    // With no chip the lane has to come from the pad, here HHO to LaneHH. That lane has not been
    // hit before in this test, so its playing pad is due to this stroke, and Judge::None must
    // leave the judgement texts hidden.
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(nullptr, Judge::None, EPad::HHO));
    EXPECT_TRUE(Playing(hh, "Drum"));
    EXPECT_FALSE(hh.Find("Judge/miss")->activeSelf() || hh.Find("Judge/good")->activeSelf() ||
                 hh.Find("Judge/perfect")->activeSelf());
}

TEST(HitsAndEffects, AHitOnAClosedLaneCountsForTheOverlayAndTheGroupButDrawsNothing) {
    scenetest::SceneWorld world;
    scenetest::RunSettings settings;
    settings.lanes = 5;
    GameScene3& scene = world.Start(Song(), settings);
    world.world->driver.StepFor(0.5);  // every light of the start has faded
    world.world->trace.Clear();
    scene.OnHitEvent(EInputDevice::Keyboard, HitOf(nullptr, Judge::None, EPad::LT));
    EXPECT_TRUE(world.world->trace.Has("PlayCtrlUI.OnSetComboNum 7"));
    EXPECT_EQ(scene.m_HitSpecialEvent.Count(), 1u);
    // The scene's lane list holds just the open lanes, and LT is not in the set of five. The loop
    // therefore makes sure that the stroke was not drawn on some other lane instead.
    for (const UILane& lane : scene.uiLanes) {
        EXPECT_FALSE(lane.drumHitAnim->isPlaying()) << lane.self->name();
        EXPECT_FALSE(lane.trackLightEffect->isPlaying()) << lane.self->name();
    }
}

TEST(HitsAndEffects, HitGroupsFlashTheLinesAndBigOnesPlayTheBigEffectAndShakeTheCamera) {
    struct Case {
        std::vector<EChannel> chips;
        bool flash, big;
    };
    const Case cases[] = {
        {{EChannel::Snare, EChannel::HighTom}, true, false},
        {{EChannel::Snare, EChannel::BassDrum, EChannel::FloorTom}, true, true},
        {{EChannel::BassDrum, EChannel::Snare}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chips.size());
        // Each case gets a fresh world, so a flash, a shake or particles from the case before
        // can't be mistaken for its own.
        scenetest::SceneWorld world;
        GameScene3& scene = world.Start(Song());
        world.world->driver.StepFor(0.5);
        std::vector<CChip> chips;
        for (EChannel e : c.chips) chips.emplace_back(e);
        // No frame passes between these hits, so they fall into one group whatever the frame
        // length.
        for (CChip& chip : chips) scene.OnHitEvent(EInputDevice::Keyboard, HitOf(&chip, Judge::Perfect));
        // Must be read before stepping, because the group is emptied once its verdict is taken.
        const double first = scene.m_HitSpecialEvent.FirstHitTime();
        ASSERT_TRUE(world.world->driver.StepUntil([&] { return scene.m_HitSpecialEvent.Empty(); }, 0.2));
        EXPECT_GT(world.Run().LastedTime_ms.load() - first, HitGroup::kWindow_ms);
        // Right after the group's end a flash is white; otherwise the lines rest in their grey.
        const engine::LineRenderer& line = *scene.verticalLines[0]->lineRenderer;
        // Holds only in the very frame in which the group ended: a flash starts to fade with the
        // next step, so nothing may advance the clock between the wait above and these checks.
        EXPECT_NEAR(line.startColor.r, c.flash ? 1.0f : 0.2f, 1e-5);
        EXPECT_NEAR(line.startColor.a, c.flash ? 1.0f : 0.6f, 1e-5);
        EXPECT_EQ(AnyParticles(scene.m_Effects.EffectObject(FillInEffects::kBigHitGroup)), c.big);
        EXPECT_EQ(scene.m_CameraAnim1->IsPlaying("shake"), c.big);
    }
}

TEST(HitsAndEffects, AFillInPlaysItsEffectOnAPerfectAtItsPositionOnly) {
    ChartBuilder chart;
    // Two digits make one slot, and the slots split the bar evenly. Bar 2 has snares at its start
    // and its middle, but "0200" puts fill-in 2 at the start only; the snare of bar 3 shares its
    // position with fill-in 7Z.
    chart.Bpm(120).Bgm(1).Chips(2, dtx::kSnare, "0101").Chips(2, "53", "0200").Chips(3, dtx::kSnare, "01");
    chart.Chips(3, "53", "7Z");  // a fill-in number without an effect resource
    scenetest::SceneWorld world;
    GameScene3& scene = world.Start(chart);
    ASSERT_TRUE(scene.m_Effects.Has(2)) << "Effect/Effect02 is loaded at the start";
    // Fill-in numbers are read in base 36, where Z is 35, so 7Z is 7 * 36 + 35 = 287.
    EXPECT_FALSE(scene.m_Effects.Has(36 * 7 + 35));
    EXPECT_FALSE(world.LogHas("Effect7Z")) << "a missing effect is no message";
    std::vector<CChip*> snares;
    for (const auto& c : world.Run().songFile.listChip) {
        if (c->Channel == EChannel::Snare) snares.push_back(c.get());
    }
    // The cases below index the snares by their order in the chart, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(snares.size(), 3u);
    engine::GameObject* effect = scene.m_Effects.EffectObject(2);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(scene.m_Effects.FillInAt(snares[0]->noteOnPos), nullptr);

    struct Case {
        CChip* chip;
        Judge judge;
        bool plays;
        const char* why;
    };
    // The first and last case hit the same chip and differ in the judgement alone. The one that
    // plays comes last, after the three that must leave the effect silent.
    const Case cases[] = {
        {snares[0], Judge::Good, false, "a Good never plays a fill-in"},
        {snares[1], Judge::Perfect, false, "a Perfect where no fill-in lies"},
        {snares[2], Judge::Perfect, false, "a fill-in without an effect"},
        {snares[0], Judge::Perfect, true, "a Perfect at the fill-in's position"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        world.world->driver.StepFor(1.2);  // the last effect has run out
        // Particles left from an earlier case would make the check after the hit pass or fail for
        // the wrong reason, so the effect must be silent first.
        ASSERT_FALSE(AnyParticles(effect));
        scene.OnHitEvent(EInputDevice::Keyboard, HitOf(c.chip, c.judge));
        EXPECT_EQ(AnyParticles(effect), c.plays);
    }
}
