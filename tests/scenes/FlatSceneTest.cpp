// The flat lane scene: made by the factory for number 2 beneath the screens of the main canvas,
// chip objects in their lanes' chip roots and reused from their pools, hits drawn a dispatcher
// pass late on the lane of the chip or of the pad, the combo display's timeout, and the round
// touch buttons.
#include <gtest/gtest.h>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/PointerInput.h"
#include "scenes/CanvasSceneWorld.h"
#include "scenes/GameScene2.h"
#include "scenes/GameScene2Touch.h"
#include "scenes/parts/TouchPadMap.h"

using Kessaro::CChip;
using Kessaro::EChannel;
using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

namespace {

// A pattern is read as two-character cells spread evenly over the bar: "0101" puts a snare at the
// start and the middle, "1000" one bass drum at the start. Keep high toms out of this song,
// because the pool test counts on making the only one.
ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    for (int bar = 2; bar < 12; ++bar)
        chart.Chips(bar, dtx::kSnare, "0101").Chips(bar, dtx::kBassDrum, "1000");
    return chart;
}

// Starts muted unless told otherwise; the touch test turns mute off because it reads the pad
// sounds from the trace. SceneAs throws if the factory made some other scene, so the reference is
// valid on return.
GameScene2& StartFlat(scenetest::CanvasSceneWorld& world, bool mute = true) {
    scenetest::RunSettings settings;
    settings.mute = mute;
    world.StartScene(2, Song(), settings);
    return world.SceneAs<GameScene2>();
}

// A missing animation counts as not playing, so a check that a light is off also passes on a null
// entry.
bool Playing(engine::Animation* anim) { return anim && anim->isPlaying(); }

// Whether the event counts as a hit follows from the chip alone: a null chip gives m_IsHit false,
// whatever the judgement. The combo test uses this to send a Perfect without a chip.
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

}  // namespace

TEST(FlatScene, TheFactoryHangsItBeneathTheScreensOfTheMainCanvas) {
    scenetest::CanvasSceneWorld world;
    GameScene2& scene = StartFlat(world);
    ASSERT_NE(scene.Layout(), nullptr);
    EXPECT_EQ(scene.Layout()->parent(), world.canvas);
    // The world made its Screen child before the run, so index 0 shows that the scene was put in
    // front of an existing sibling and not just appended.
    EXPECT_EQ(scene.Layout()->GetSiblingIndex(), 0) << "every screen draws over it";
    const auto* rect = scene.Layout()->GetComponent<engine::RectTransform>();
    // Anchors at opposite corners with no extra size stretch the layout over the whole canvas at
    // any resolution.
    EXPECT_EQ(rect->anchorMin, glm::vec2(0, 0));
    EXPECT_EQ(rect->anchorMax, glm::vec2(1, 1));
    EXPECT_EQ(rect->sizeDelta, glm::vec2(0, 0));
    EXPECT_EQ(scene.m_ChipRoot.size(), 8u);
    EXPECT_EQ(scene.m_TrackLight.size(), 8u);
    // Pins the lane order the other tests index by: entry 2 is the snare lane.
    EXPECT_EQ(scene.m_ChipRoot[2], scene.m_LaneListRoot->Find("LaneSD/ChipRoot"));
    EXPECT_FALSE(world.LogHas("lacks"));
    // Its run plays: the song's chips stand in their lanes at their distance from the judge line.
    world.StepToTime(3000);
    // Remembers that a snare was seen; without the check after the loop, the test would also pass
    // with no snare in view.
    const CChip* snare = nullptr;
    for (const auto& [chip, object] : scene.m_ObjPool.Shown()) {
        if (chip->Channel != EChannel::Snare) continue;
        snare = chip;
        EXPECT_EQ(object->parent(), scene.m_ChipRoot[2]);
        EXPECT_EQ(object->transform().localPosition(), glm::vec3(0, chip->DistanceFromBar, 0));
    }
    EXPECT_NE(snare, nullptr);
    // The scene goes with its run.
    GameRun::m_Run->Destroy();
    // The run is destroyed first, then the static reference is dropped, and one frame passes
    // before the canvas is searched for the scene.
    GameRun::m_Run.reset();
    world.world->driver.Step();
    EXPECT_EQ(world.canvas->Find("GameScene2"), nullptr);
}

TEST(FlatScene, ChipObjectsComeFromTheirPoolsAndParkBelowTheJudgeLine) {
    scenetest::CanvasSceneWorld world;
    GameScene2& scene = StartFlat(world);
    // No frame is stepped from here on, so the run cannot add or move chips between the checks and
    // the counts depend only on the calls below.
    scene.DestoryAllChipsGameObject();
    // The song's parked beat lines taken out first: the pool is empty.
    std::vector<CChip> taken(scene.m_ObjPool.ParkedCount(EChannel::BeatLine), CChip(EChannel::BeatLine));
    // Each chip takes one parked line out of the pool. The pool tracks chips by address, so the
    // vector has its full size from the start and must not grow while its chips are shown.
    for (CChip& c : taken) scene.CreateChipGameObject(c);
    ASSERT_EQ(scene.m_ObjPool.ParkedCount(EChannel::BeatLine), 0u);
    // Counted after the pool is drained, so one more child can only be a newly made line, not a
    // reused one.
    const size_t lines = scene.m_LineListRoot->childCount();
    CChip beat1(EChannel::BeatLine), beat2(EChannel::BeatLine), tom(EChannel::HighTom), bgm(EChannel::BGM);
    scene.CreateChipGameObject(beat1);
    EXPECT_EQ(scene.m_LineListRoot->childCount(), lines + 1) << "a new beat line";
    engine::GameObject* line = scene.m_ObjPool.Find(beat1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->parent(), scene.m_LineListRoot);
    // A new object waits at the parked place until MoveChipGameObject puts it at its chip's
    // distance.
    EXPECT_EQ(line->transform().localPosition(), GameScene2::kParked);
    scene.DestoryChipGameObject(beat1);
    EXPECT_EQ(scene.m_ObjPool.Find(beat1), nullptr);
    EXPECT_EQ(scene.m_ObjPool.ParkedCount(EChannel::BeatLine), 1u);
    scene.CreateChipGameObject(beat2);
    EXPECT_EQ(scene.m_ObjPool.Find(beat2), line) << "the parked beat line is used again";
    EXPECT_EQ(scene.m_ObjPool.ParkedCount(EChannel::BeatLine), 0u);

    scene.CreateChipGameObject(tom);
    engine::GameObject* chip = scene.m_ObjPool.Find(tom);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->parent(), scene.m_ChipRoot[4]);
    scene.CreateChipGameObject(bgm);
    EXPECT_EQ(scene.m_ObjPool.Find(bgm), nullptr) << "no pool, no object";

    tom.DistanceFromBar = 7.5f;
    beat2.DistanceFromBar = 2;
    scene.MoveChipGameObject(tom);
    scene.MoveChipGameObject(beat2);
    EXPECT_EQ(chip->transform().localPosition(), glm::vec3(0, 7.5f, 0));
    // Resetting moves the objects but keeps them tied to their chips, so the next move brings the
    // tom back to 7.5 from its unchanged DistanceFromBar.
    scene.ResetAllChipsGameObjectPos();
    EXPECT_EQ(chip->transform().localPosition(), GameScene2::kParked);
    EXPECT_EQ(line->transform().localPosition(), GameScene2::kParked);
    EXPECT_EQ(scene.m_ObjPool.Find(tom), chip) << "parked in place, still shown";
    scene.MoveChipGameObject(tom);
    EXPECT_EQ(chip->transform().localPosition(), glm::vec3(0, 7.5f, 0));
    // Also releases the chips local to this test, so the pool holds no pointer to them when they
    // go out of scope.
    scene.DestoryAllChipsGameObject();
    EXPECT_EQ(scene.m_ObjPool.ShownCount(), 0u);
    EXPECT_EQ(scene.m_ObjPool.ParkedCount(EChannel::HighTom), 1u) << "the song has no high toms";
}

TEST(FlatScene, AHitIsDrawnOneDispatcherPassLateOnTheLaneOfItsChipOrPad) {
    struct Case {
        EChannel chip;  // Invalid: the hit matched no chip
        EPad pad;
        int lane;
    };
    // A matched chip decides the lane and the pad only stands in when there is none: a floor tom
    // chip struck on the HH pad lights lane 6, not lane 1. RD and CY share lane 7, HHO and HP
    // share lane 1.
    const Case cases[] = {
        {EChannel::Snare, EPad::SD, 2},   {EChannel::Invalid, EPad::RD, 7},
        {EChannel::Invalid, EPad::CY, 7}, {EChannel::Invalid, EPad::HHO, 1},
        {EChannel::Invalid, EPad::HP, 1}, {EChannel::FloorTom, EPad::HH, 6},
    };
    scenetest::CanvasSceneWorld world;
    GameScene2& scene = StartFlat(world);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pad));
        // Two cases in a row can use the same lane, as RD and CY do, and a light still playing
        // from the first would fail the "not yet" check of the second.
        for (auto* light : scene.m_TrackLight) light->Stop();
        CChip chip(c.chip);
        // The event carries a pointer to this local chip and is handled later, so the chip has to
        // live until Settle has returned.
        scene.OnHitEvent(EInputDevice::Keyboard, HitOf(c.chip == EChannel::Invalid ? nullptr : &chip, c.pad,
                                                       Judge::Good, 3, 100 + c.lane));
        EXPECT_FALSE(Playing(scene.m_TrackLight[static_cast<size_t>(c.lane)])) << "not yet";
        world.Settle();
        // Checks all eight lanes, so a hit that also lit a neighbour would fail.
        for (int l = 0; l < 8; ++l) {
            EXPECT_EQ(Playing(scene.m_TrackLight[static_cast<size_t>(l)]), l == c.lane) << "lane " << l;
        }
        // The score travels with the same delayed hit: the first case, in lane 2, must write 102.
        EXPECT_EQ(scene.m_ScoreNumber->text(), std::to_string(100 + c.lane));
    }
}

TEST(FlatScene, TheComboDisplayShowsOnAPositiveComboAndHidesTwoSecondsAfterTheLast) {
    scenetest::CanvasSceneWorld world;
    GameScene2& scene = StartFlat(world);
    // PlayHitLightEffect is called directly in this test, past the dispatcher, so its results can
    // be checked without Settle.
    EXPECT_FALSE(scene.ComboShown()) << "hidden after Show";
    // A miss: the lane and the score, but the display stays as it was.
    scene.PlayHitLightEffect(HitOf(nullptr, EPad::SD, Judge::Miss, 0, 50));
    EXPECT_FALSE(scene.ComboShown());
    EXPECT_EQ(scene.m_ScoreNumber->text(), "50");
    scene.PlayHitLightEffect(HitOf(nullptr, EPad::SD, Judge::Perfect, 4, 80));
    EXPECT_TRUE(scene.ComboShown());
    EXPECT_TRUE(Playing(scene.comboAnim));
    EXPECT_EQ(scene.m_ComboNumber->text(), "") << "the display's number is left alone";
    // The two seconds are measured on the loop's frame time from the combo of 4, the last positive
    // one.
    const double shownAt = world.world->app.Runtime().Loop().FrameTime();
    world.world->driver.StepFor(1.0);
    // A miss in the middle of the wait must not restart the timeout. If it did, the display would
    // last until about 3 s and the one-second wait below would run out first.
    scene.PlayHitLightEffect(HitOf(nullptr, EPad::SD, Judge::Miss, 0, 90));
    EXPECT_TRUE(scene.ComboShown()) << "a miss leaves it shown";
    world.world->driver.StepUntil(
        [&] { return world.world->app.Runtime().Loop().FrameTime() - shownAt >= 1.95; }, 3);
    EXPECT_TRUE(scene.ComboShown());
    EXPECT_TRUE(world.world->driver.StepUntil([&] { return !scene.ComboShown(); }, 1));
    // The display must hide strictly after 2 s; the 0.05 s above that leaves room for the timeout
    // being noticed only on a frame step.
    EXPECT_GT(world.world->app.Runtime().Loop().FrameTime() - shownAt, 2.0);
    EXPECT_LT(world.world->app.Runtime().Loop().FrameTime() - shownAt, 2.0 + 0.05);
}

TEST(FlatTouch, AButtonsNameGivesItsPad) {
    // Names are matched exactly and with case: the CY button plays the ride pad, while the unknown
    // BD3, the empty name and the lower-case "cy" all fall back to HH.
    const std::pair<const char*, EPad> cases[] = {
        {"BD1", EPad::BD}, {"BD2", EPad::BD}, {"SD1", EPad::SD}, {"SD2", EPad::SD}, {"HH1", EPad::HH},
        {"HH2", EPad::HH}, {"HT", EPad::HT},  {"LT", EPad::LT},  {"FT", EPad::FT},  {"CY", EPad::RD},
        {"LC", EPad::LC},  {"BD3", EPad::HH}, {"", EPad::HH},    {"cy", EPad::HH},
    };
    for (const auto& [name, pad] : cases) EXPECT_EQ(TouchPadMap::PadOfButton(name), pad) << name;
}

TEST(FlatTouch, ATouchInsideAButtonsCircleSendsItsPadStraightToTheLogic) {
    scenetest::CanvasSceneWorld world;
    GameScene2& scene = StartFlat(world, false);
    auto& rt = world.world->app.Runtime();
    auto* touch = scene.Layout()->Find("Touch")->GetComponent<GameScene2Touch>();
    ASSERT_NE(touch, nullptr);
    ASSERT_EQ(touch->m_Buttons.size(), GameScene2Touch::kButtonNames.size());
    // The centre of a button in screen pixels.
    auto centre = [&](const char* name) {
        // Button positions are offsets from the middle of a canvas 1080 units high. On a screen
        // 720 high the scale is 2/3, so a button at x 300 lies 200 pixels right of the centre.
        const glm::vec3 p = scene.Layout()->Find(std::string("Touch/") + name)->transform().localPosition();
        const float s = static_cast<float>(rt.ScreenHeight()) / 1080.0f;
        return glm::vec2(rt.ScreenWidth() / 2.0f + p.x * s, rt.ScreenHeight() / 2.0f + p.y * s);
    };
    // Through the canvas's pointer events, as a finger touches the screen.
    for (const char* name : {"CY", "BD2", "LC"}) {
        SCOPED_TRACE(name);
        // PadSounds reads everything since the last clear, so the previous button's sound has to
        // go first.
        world.world->trace.Clear();
        // The finger is lifted before the next button is tried, so touch id 3 can begin again each
        // time.
        rt.Pointer().PushTouch(3, engine::TouchPhase::Began, centre(name));
        world.Settle();
        rt.Pointer().PushTouch(3, engine::TouchPhase::Ended, centre(name));
        world.Settle();
        const EPad pad = TouchPadMap::PadOfButton(name);
        // Exactly one sound is expected after both press and release, so the release must add
        // none.
        EXPECT_EQ(world.PadSounds(), std::vector<int>{static_cast<int>(EnumConverter::EchannelFromPad(pad))});
        EXPECT_TRUE(scene.Layout()
                        ->Find(std::string("Touch/") + name)
                        ->GetComponent<engine::Animation>()
                        ->isPlaying());
    }
    // Just inside half the width hits; exactly half the width away does not.
    const float half = touch->m_Buttons[0]->GetComponent<engine::RectTransform>()->sizeDelta.x / 2;
    // BD1 is the first entry of m_Buttons, the one whose width gives the radius above.
    const glm::vec2 bd1 = centre("BD1");
    const float px = static_cast<float>(rt.ScreenHeight()) / 1080.0f;
    EXPECT_EQ(touch->ButtonAt(bd1 + glm::vec2(0, (half - 0.01f) * px)), touch->m_Buttons[0]);
    // The edge itself is outside: the distance must be less than half the width, and 0.01 units
    // inside it still hits.
    EXPECT_EQ(touch->ButtonAt(bd1 + glm::vec2(0, half * px)), nullptr);
    // Between the buttons nothing is sent.
    world.world->trace.Clear();
    // The middle of the screen is clear of every button. The event goes straight to the component,
    // so its own circle test has to turn it down.
    engine::PointerEventData e;
    e.position = {rt.ScreenWidth() / 2.0f, rt.ScreenHeight() / 2.0f};
    touch->OnPointerDown(e);
    world.Settle();
    EXPECT_TRUE(world.PadSounds().empty());
}

TEST(FlatTouch, TheEarlierOfTwoOverlappingButtonsWinsAndTheCircleScalesWithTheScreen) {
    struct Case {
        int screenHeight;
        float offset_px;
        bool hit;
    };
    // A 200-wide button: within 100 canvas units, that is 200 pixels on a 2160-high screen.
    const Case cases[] = {{2160, 199, true},  {2160, 201, false}, {1080, 99, true},
                          {1080, 101, false}, {0, 99, true},      {0, 101, false}};
    // Height 0 stands for a screen without a size: the scale falls back to 1, so 99 pixels still
    // hits and 101 misses, as on a 1080-high screen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenHeight);
        testsupport::TestAppOptions options;
        options.screenWidth = c.screenHeight * 16 / 9;
        options.screenHeight = c.screenHeight;
        testsupport::TestApp app(options);
        auto& rt = app.Runtime();
        auto& panel = rt.CreateObject("Touch");
        // Both buttons get the same place and size, so a touch that hits one fits the other too,
        // and only the order decides. SD1 is made first and must win.
        for (const char* name : {"SD1", "BD1"}) {
            auto& b = rt.CreateObject(name, &panel);
            b.AddComponent<engine::RectTransform>().sizeDelta = {200, 200};
            b.transform().SetLocalPosition({300, -100, 0});
        }
        auto& touch = panel.AddComponent<GameScene2Touch>();
        // Called by hand once both buttons exist and before ButtonAt is asked, since the lookup
        // works on the buttons it has bound.
        touch.Bind();
        const float s = c.screenHeight > 0 ? static_cast<float>(c.screenHeight) / 1080.0f : 1.0f;
        const glm::vec2 centre{rt.ScreenWidth() / 2.0f + 300 * s, rt.ScreenHeight() / 2.0f - 100 * s};
        engine::GameObject* hit = touch.ButtonAt(centre + glm::vec2(c.offset_px, 0));
        EXPECT_EQ(hit, c.hit ? touch.m_Buttons[0] : nullptr);
        if (hit) {
            EXPECT_EQ(hit->name(), "SD1");
        }
        // Without a run a touch is dropped.
        engine::PointerEventData e;
        // The press lands in the middle of the buttons, so it is the lack of a run, not a miss,
        // that drops it; the check is simply that the call returns.
        e.position = centre;
        touch.OnPointerDown(e);
    }
}
