// The base classes of play logics and scenes: a bare logic answers every call without effect, the
// base scene's skin step takes one frame, a drum-lane scene shows all lanes until its Init, and
// the headless scene takes the run's lanes and records what it is asked.
#include <gtest/gtest.h>

#include "charts/CChip.h"
#include "game/BaseGameLogic.h"
#include "game/BaseGameScene.h"
#include "game/RunFakes.h"
#include "support/RecordingGameScene.h"

using runtest::RunWorld;

TEST(BaseGameLogic, BareLogicInTheStaffSlotOfAPianoRunIgnoresEveryCall) {
    RunWorld world;
    auto run = world.MakeRun(GameRunConfig(runtest::ChartBuilder().Bpm(120).Write(world.SongDir())));
    // Logic returns a reference, and with no run behind it each call below must do without m_Run.
    BaseGameLogic& staff = run->Logic(LogicType::Staff);
    EXPECT_EQ(staff.m_Run, nullptr) << "bare logics belong to no run";
    staff.GameStart();
    staff._Update();
    staff._FixedUpdate();
    staff.GamePause(true);
    staff.GameStop();
    staff.HidePanel();
    staff.OnTest();
    staff.Destroy();
    staff.OnPadEvent(EInputDevice::Keyboard, 0, EPad::SD, 10, 127, 10);
    // Indexes below zero and far past the start give null alike, instead of reading out of bounds.
    for (int index : {-1, 0, 1, 1000}) EXPECT_EQ(staff.GetChipFromDtxList(index), nullptr);
    // The calls went to the logic alone: the run stays stopped and traces no game call, although
    // GameStart and GamePause were among them.
    EXPECT_EQ(run->GetGameState(), GameState::Stoped);
    EXPECT_TRUE(world.trace.Starting("Game.").empty());
}

TEST(BaseScene, KeptLoadSkinLetsTheCallerGoOnAfterOneFrame) {
    testsupport::TestApp app;
    auto& object = app.Runtime().CreateObject("scene");
    auto& scene = object.AddComponent<BaseScene>();
    bool ended = false;
    // The coroutine reaches scene and ended through the lambda object, which it does not keep
    // alive. Named here, the lambda outlives the step that resumes it; a temporary would be gone
    // by then.
    auto waiter = [&]() -> engine::Task {
        co_await scene.LoadSkin("Default", "8");
        ended = true;
    };
    scene.StartCoroutine(waiter());
    EXPECT_FALSE(ended);
    app.Step(0.01);
    EXPECT_TRUE(ended);
}

TEST(BaseGameScene, ShowsAllEightLanesUntilInit) {
    testsupport::TestApp app;
    auto& scene = app.Runtime().CreateObject("scene").AddComponent<BaseGameScene>();
    EXPECT_EQ(scene.openLanes, GameRun::lane8);
    // There is no logic before Init, so the call must work with m_Logic null.
    scene.OnTest(true);
    EXPECT_EQ(scene.m_Logic, nullptr);
}

TEST(RecordingGameScene, TakesTheRunsLanesAndRecordsCallsWithTheirArguments) {
    RunWorld world;
    auto options = world.Options(runtest::ChartBuilder().Bpm(120));
    // Three differs from the base scene's default of eight, so a scene that kept its default fails
    // the check after Init.
    options.laneNumber = 3;
    auto run = world.MakeRun(options);
    BaseGameLogic logic(run.get());
    auto& scene =
        world.app.Runtime().CreateObject("GameScene3").AddComponent<testsupport::RecordingGameScene>(3);
    scene.Init(&logic);
    EXPECT_EQ(scene.openLanes, GameRun::lane3);
    EXPECT_EQ(scene.m_Logic, &logic);

    Kessaro::CChip chip(Kessaro::EChannel::Snare);
    chip.Index = 7;
    HitEvent hit;
    hit.m_Chip = &chip;
    hit.m_Judge = Judge::Good;
    scene.CreateChipGameObject(chip);
    scene.OnChangeGameViewMode(GameViewMode::Game, true, 10);
    scene.OnHitEvent(EInputDevice::MidiIn, hit);
    // The null entry must be skipped: the recorded list checked below is {7} alone.
    scene.CreateEffects({&chip, nullptr});

    const auto calls = scene.Calls();
    // An assert, since calls[1] to calls[4] are read next and need all five calls in this order;
    // calls[0] is Init.
    ASSERT_EQ(scene.Ops(), (std::vector<std::string>{"Init", "CreateChipGameObject", "OnChangeGameViewMode",
                                                     "OnHitEvent", "CreateEffects"}));
    EXPECT_EQ(calls[1].chip, 7);
    EXPECT_TRUE(calls[2].flag);
    EXPECT_FLOAT_EQ(calls[2].duration_s, 10);
    EXPECT_EQ(calls[3].device, EInputDevice::MidiIn);
    ASSERT_TRUE(calls[3].hit.has_value());
    EXPECT_EQ(calls[3].hit->m_Judge, Judge::Good);
    EXPECT_EQ(calls[4].chips, (std::vector<int>{7}));
}
