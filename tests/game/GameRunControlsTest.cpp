// The in-game controls of a play run: the music offset's range, play speed, volumes and practice
// switches, auto play, the A-B loop, the view modes, perspective, flip and write mode, and which
// of them mark the run as assisted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "charts/CChip.h"
#include "core/AppTime.h"
#include "core/LocalConfig.h"
#include "game/GameLogic.h"
#include "game/RunFakes.h"
#include "support/RecordingGameScene.h"

using runtest::ChartBuilder;
using runtest::RunWorld;
namespace dtx = runtest::dtx;

namespace {

// Calls the controls on a GameRun and reads the effect back from the run's own fields, the static
// clock and settings, and the fakes held by RunWorld, whose sound front keeps the last values and
// whose trace keeps calls in order. Runs from MakeRecordedRun have a recording game logic and suit
// checks of exact call order; runs from DrumRun keep the real drum logic. Table tests build a new
// RunWorld for each case, and clear the trace after set-up where only the control's own calls
// count.
ChartBuilder TwoBars() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(1, dtx::kSnare, "0101").Chips(2, dtx::kBassDrum, "01");
    return chart;
}

// A run with the drum logic and the recording scene of that number the factory gives it.
std::shared_ptr<GameRun> DrumRun(RunWorld& world, const GameRunConfig& options, int sceneNumber = 3) {
    // The run has to exist first, because the scene is created from it. The scene goes into a
    // static member of GameRun, where the tests fetch it again.
    auto run = world.MakeRun(options);
    GameRun::m_GameScene = GameRun::CreateGameScene(sceneNumber, *run, options);
    return run;
}

}  // namespace

// A step is refused when it would take the global offset plus the run's offset further beyond 500
// ms either way. From 480 the steps give 490 and 500, and 510 is refused, so the run offset stays
// at 20. From 600 a step to 610 is refused but one to 590 is taken, though 590 is still outside,
// because it moves back towards the range.
TEST(GameRunControls, MusicOffsetKeepsTheTotalWithin500Ms) {
    struct Step {
        int add, runOffset;
    };
    struct Case {
        int global;
        std::vector<Step> steps;
        const char* why;
    };
    const Case cases[] = {
        {480, {{10, 10}, {10, 20}, {10, 20}}, "490 and 500 are taken, 510 is not"},
        {-480, {{-10, -10}, {-10, -20}, {-10, -20}, {5, -15}}, "the same below"},
        {600, {{10, 0}, {-10, -10}}, "a total outside may still move back"},
        {0, {{0, 0}}, "0 does nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RunWorld world;
        LocalConfig::bgmOffset = c.global;
        auto run = world.MakeRun(world.Options(TwoBars()));
        int accepted = 0;
        int previous = 0;
        for (const auto& step : c.steps) {
            run->AddBgmOffset(step.add);
            EXPECT_EQ(run->bgmOffset_ms.load(), step.runOffset);
            // A step counts as accepted when the run's offset moved. The number of calls to the
            // sound front must match, so refused steps and a step of 0 never reach the music.
            if (run->bgmOffset_ms != previous) ++accepted;
            previous = run->bgmOffset_ms;
        }
        EXPECT_EQ(static_cast<int>(world.trace.Starting("Sound.AddBgmOffset").size()), accepted);
        EXPECT_EQ(run->TotalOffset_ms(), c.global + run->bgmOffset_ms);
    }
}

TEST(GameRunControls, GameSpeedSetsTheClockRateAndTheMusic) {
    struct Case {
        float speed, applied;
        bool cheat;
        const char* why;
    };
    // Here the speed is limited to 0.5 to 2.0 but not rounded to tenths, unlike the speed
    // GameRunConfig reads from the settings. The assisted mark goes by the speed applied: 0 and -2
    // become 0.5 and are marked, 9 becomes 2.0 and is not.
    const Case cases[] = {
        {1.5f, 1.5f, false, "faster is not assisted"},
        {0.8f, 0.8f, true, "slower is assisted"},
        {0.95f, 0.95f, true, "a speed between tenths plays as it is"},
        {1.25f, 1.25f, false, "not snapped to the even tenth either"},
        {0.0f, 0.5f, true, "0 would freeze the clock"},
        {-2.0f, 0.5f, true, "backwards"},
        {9.0f, 2.0f, false, "above the controls' range"},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, false, "not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RunWorld world;
        auto run = DrumRun(world, world.Options(TwoBars()));
        run->SetGameSpeed(c.speed);
        EXPECT_FLOAT_EQ(run->gameSpeed, c.applied);
        // The expected float is widened to double here, so the time scale must hold the float's
        // exact value. For 0.8f that is slightly more than 0.8, and a comparison with the double
        // literal 0.8 would fail.
        EXPECT_DOUBLE_EQ(AppTime::TimeScale(), c.applied);
        EXPECT_FLOAT_EQ(world.sound.pitch, c.applied);
        EXPECT_EQ(run->isCheat, c.cheat);
        // The %g format gives the short form the trace uses, such as 0.95 or 1, without the extra
        // digits of the float.
        char speed[16];
        std::snprintf(speed, sizeof speed, "%g", c.applied);
        EXPECT_EQ(world.trace.Count(std::string("Video.ChangeVideoSpeed ") + speed), 1)
            << "the drum logic passes it to the video";
    }
}

// The new speed applies only to time that passes after the change. One second at normal speed
// takes the clock from -2000 to -1000, then half a second at double speed adds 1000 and reaches 0.
// Scaling the whole 1.5 seconds by 2 would give 1000 instead.
TEST(GameRunControls, SpeedChangeWhilePlayingKeepsTheClockContinuousAndIsIgnoredWhilePaused) {
    RunWorld world;
    auto run = world.MakeRecordedRun(world.Options(TwoBars()));
    run->GameStart();
    world.driver.StepFor(1.0);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, -1000);
    run->SetGameSpeed(2.0f);
    world.driver.StepFor(0.5);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, 0) << "half a second at double speed";

    run->GamePause(true);
    // A pause is a time scale of 0, so applying a speed now would set the clock going again. The
    // call is dropped entirely: the pitch stays at 2 and the slow speed leaves no assisted mark.
    // Resuming takes the time scale back from gameSpeed.
    run->SetGameSpeed(0.5f);
    EXPECT_FLOAT_EQ(run->gameSpeed, 2.0f);
    EXPECT_DOUBLE_EQ(AppTime::TimeScale(), 0);
    EXPECT_FLOAT_EQ(world.sound.pitch, 2.0f);
    EXPECT_FALSE(run->isCheat);
    run->GamePause(false);
    EXPECT_DOUBLE_EQ(AppTime::TimeScale(), 2.0);
}

// The first argument switches blind practice; the other three are the states to put back when it
// is switched off. While it is on they do not hold: mute and metronome are true here although
// false is passed for them.
TEST(GameRunControls, BlindPracticeSilencesTheMusicAndRestoresTheSavedStates) {
    RunWorld world;
    auto options = world.Options(TwoBars());
    options.volume = 0.4f;
    options.isMute = false;
    auto run = world.MakeRun(options);
    run->SetBlind(true, false, false, false);
    EXPECT_FLOAT_EQ(world.sound.bgmVolume, 0);
    EXPECT_TRUE(run->isBlind);
    EXPECT_TRUE(run->isMute);
    EXPECT_TRUE(run->isMetronome);
    EXPECT_FALSE(run->isSolo);
    run->SetBlind(false, false, false, false);
    EXPECT_FLOAT_EQ(world.sound.bgmVolume, 0.4f) << "back to the slider value";
    EXPECT_FALSE(run->isMute);
    EXPECT_FALSE(run->isMetronome);
    // Blind practice is entered again so that leaving it has something to restore, this time with
    // solo and mute passed as true. The music then stays at 0 even though blind practice is over.
    run->SetBlind(true, false, false, false);
    run->SetBlind(false, true, true, false);
    EXPECT_FLOAT_EQ(world.sound.bgmVolume, 0) << "solo was on before";
    EXPECT_TRUE(run->isSolo);
    EXPECT_TRUE(run->isMute);
}

TEST(GameRunControls, SoloKeepsTheMusicSilentThroughVolumeChanges) {
    RunWorld world;
    auto run = world.MakeRun(world.Options(TwoBars()));
    run->SetSolo(true);
    EXPECT_FLOAT_EQ(world.sound.bgmVolume, 0);
    // The slider still works during solo: the value is remembered for the music, which takes 0.7
    // once solo ends, and the effects change at once, to 1.5 - 0.7 = 0.8.
    run->SetVolume(0.7f);
    EXPECT_FLOAT_EQ(world.sound.bgmVolume, 0);
    EXPECT_FLOAT_EQ(world.sound.effectVolume, 0.8f);
    run->SetSolo(false);
    EXPECT_FLOAT_EQ(world.sound.bgmVolume, 0.7f);
    // Takes no argument and toggles, so two calls return to the starting state.
    run->SetBgmMute();
    EXPECT_TRUE(world.sound.bgmMute);
    run->SetBgmMute();
    EXPECT_FALSE(world.sound.bgmMute);
}

TEST(GameRunControls, AutoPlayMovesTheInputLatencyAndStaysAssisted) {
    RunWorld world;
    auto options = world.Options(TwoBars());
    options.midiInOffset_ms = 25;
    auto run = world.MakeRun(options);
    // Collects the offsets afresh on each call, because OnAutoPlay rewrites them in the chips.
    const auto clickOffsets = [&] {
        std::vector<int> out;
        for (const auto& chip : run->songFile.listChip) {
            if (chip->Channel == Kessaro::EChannel::Click) out.push_back(chip->noteOnTimeOffset_ms);
        }
        return out;
    };
    // Without a click chip the loops below would check nothing and still pass.
    ASSERT_FALSE(clickOffsets().empty());
    // Auto play has no input latency to make up for, so both the sound front's offset and the
    // click chips' offsets go to 0. Switching it off brings back the 25 ms from the options, as 25
    // for the sound front and -25 for the chips.
    run->OnAutoPlay(true);
    EXPECT_TRUE(run->isCheat);
    EXPECT_EQ(world.sound.midiInOffset, 0);
    for (int offset : clickOffsets()) EXPECT_EQ(offset, 0);
    run->OnAutoPlay(false);
    EXPECT_TRUE(run->isCheat) << "never cleared";
    EXPECT_EQ(world.sound.midiInOffset, 25);
    for (int offset : clickOffsets()) EXPECT_EQ(offset, -25);
}

// Switching the loop either way stops the run only if a notation logic is present. The assisted
// mark is set in both cases, even when the call switches the loop off.
TEST(GameRunControls, ABLoopSwitchMarksAssistedAndStopsThroughTheNotationLogic) {
    for (bool withStaff : {true, false}) {
        SCOPED_TRACE(withStaff ? "notation logic" : "no notation logic");
        RunWorld world;
        auto run = world.MakeRecordedRun(world.Options(TwoBars()));
        if (withStaff)
            run->AddLogic(LogicType::Staff,
                          std::make_shared<runtest::RecordingStaffLogic>(run.get(), world.trace));
        run->GameStart();
        // Bars 3 and 5 differ from the values a stop puts back, so it shows whether the section
        // was reset. With a notation logic it becomes firstNoteExistBar and -1; without one it is
        // left alone.
        run->startBar = 3;
        run->endBar = 5;
        run->SetABLoop(false);
        EXPECT_TRUE(run->isCheat);
        EXPECT_FALSE(run->isABLoop);
        EXPECT_EQ(run->GetGameState(), withStaff ? GameState::Stoped : GameState::Playing);
        EXPECT_EQ(run->startBar, withStaff ? run->firstNoteExistBar : 3);
        EXPECT_EQ(run->endBar, withStaff ? -1 : 5);

        // With a notation logic the run was stopped above and must play again for the second stop
        // to show. The trace is cleared after the start, so that only calls caused by SetABLoop
        // are compared.
        run->GameStart();
        world.trace.Clear();
        run->SetABLoop(true);
        EXPECT_TRUE(run->isABLoop);
        if (withStaff) {
            EXPECT_EQ(world.trace.Starting("Staff."),
                      (std::vector<std::string>{"Staff.ResetAllBgColor", "Staff.ClearPlayerHitInfo 0",
                                                "Staff.GameStop"}));
        } else {
            EXPECT_TRUE(world.trace.Starting("Game.").empty());
        }
    }
}

TEST(GameRunControls, ViewModeShowsAndHidesThePanelsOfEachLogic) {
    struct Case {
        GameViewMode mode;
        bool withStaff;
        std::vector<std::string> calls;
    };
    // A logic whose panel is shown is also told the mode, while a hidden one gets HidePanel alone.
    // Asking for Staff without a notation logic makes no calls at all, so the game panel is not
    // hidden with nothing to replace it. An unknown mode only refreshes the control panel.
    const Case cases[] = {
        {GameViewMode::Game,
         true,
         {"Game.ShowPanel", "Game.OnChangeGameViewMode Game", "Staff.HidePanel", "PlayCtrlUI.Refresh"}},
        {GameViewMode::Mix,
         true,
         {"Game.ShowPanel", "Game.OnChangeGameViewMode Mix", "Staff.ShowPanel",
          "Staff.OnChangeGameViewMode Mix", "PlayCtrlUI.Refresh"}},
        {GameViewMode::Staff,
         true,
         {"Game.HidePanel", "Staff.ShowPanel", "Staff.OnChangeGameViewMode Staff", "PlayCtrlUI.Refresh"}},
        {GameViewMode::Staff, false, {}},
        {static_cast<GameViewMode>(7), true, {"PlayCtrlUI.Refresh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        RunWorld world;
        auto run = world.MakeRecordedRun(world.Options(TwoBars()));
        if (c.withStaff) {
            run->AddLogic(LogicType::Staff,
                          std::make_shared<runtest::RecordingStaffLogic>(run.get(), world.trace));
        }
        world.trace.Clear();
        run->OnChangeGameViewMode(c.mode);
        EXPECT_EQ(run->gameViewMode, c.mode) << "the mode is kept in every case";
        // Compares the whole trace, so an extra call or a changed order fails as well as a missing
        // one.
        EXPECT_EQ(world.trace.Calls(), c.calls);
    }
}

// The pointer goes to the notation logic as ChangeTimeLine, while perspective and the test call go
// to the game logic. On3D toggles the run's field and writes the result into LocalConfig too, so
// it outlasts this run.
TEST(GameRunControls, PointerPerspectiveAndTestReachTheirLogics) {
    RunWorld world;
    LocalConfig::b3D = false;
    auto run = world.MakeRecordedRun(world.Options(TwoBars()));
    run->AddLogic(LogicType::Staff, std::make_shared<runtest::RecordingStaffLogic>(run.get(), world.trace));
    world.trace.Clear();
    run->SetPointer(false);
    run->On3D();
    EXPECT_TRUE(run->is3D);
    EXPECT_TRUE(LocalConfig::b3D);
    run->On3D();
    EXPECT_FALSE(LocalConfig::b3D);
    run->OnTest();
    EXPECT_EQ(world.trace.Calls(), (std::vector<std::string>{"Staff.ChangeTimeLine false", "Game.On3D true",
                                                             "Game.On3D false", "Game.OnTest"}));
    EXPECT_FALSE(run->isPointer);
}

// Write mode and a plain flip exclude each other: whichever is on first blocks the other. Entering
// write mode flips the view itself, and leaving it turns the view back and lets the end of the
// song be detected again.
TEST(GameRunControls, WriteModeFlipsTheViewAndFlipIsRefusedUntilItIsLeft) {
    RunWorld world;
    auto run = DrumRun(world, world.Options(TwoBars()));
    auto* scene = dynamic_cast<testsupport::RecordingGameScene*>(GameRun::m_GameScene);
    ASSERT_NE(scene, nullptr);
    run->GameStart();

    run->OnWriting();
    EXPECT_TRUE(run->isWriting);
    EXPECT_TRUE(run->isFlip);
    EXPECT_FALSE(run->isEnableEndGame) << "the end of the song is not detected in write mode";
    EXPECT_TRUE(run->isCheat);
    // Counted after write mode has made its own flip, so the comparison below sees only whether
    // OnFlip added another.
    const int flips = scene->Count("Flip");

    run->OnFlip();
    EXPECT_TRUE(run->isFlip);
    EXPECT_EQ(scene->Count("Flip"), flips) << "no flip in write mode";

    run->OnWriting();
    EXPECT_FALSE(run->isWriting);
    EXPECT_FALSE(run->isFlip);
    EXPECT_TRUE(run->isEnableEndGame);
    run->OnFlip();
    EXPECT_TRUE(run->isFlip);
    run->OnWriting();
    EXPECT_FALSE(run->isWriting) << "write mode is not entered while flipped";
}

TEST(GameRunControls, FlipAndWriteModeAreRefusedOnTheSplineLaneSceneOnly) {
    struct Case {
        int sceneNumber;
        bool refused;
        const char* why;
    };
    const Case cases[] = {
        {1, true, "the spline lane scene has no reverse-scroll view"},
        {3, false, "the default lane scene flips"},
        {5, false, "the versus scene flips"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RunWorld world;
        auto run = DrumRun(world, world.Options(TwoBars()), c.sceneNumber);
        auto* scene = dynamic_cast<testsupport::RecordingGameScene*>(GameRun::m_GameScene);
        ASSERT_NE(scene, nullptr);
        auto* logic = dynamic_cast<GameLogic*>(&run->Logic(LogicType::Game));
        ASSERT_NE(logic, nullptr);
        run->GameStart();

        run->OnFlip();
        EXPECT_EQ(run->isFlip, !c.refused);
        EXPECT_EQ(scene->Count("Flip"), c.refused ? 0 : 1);
        // Write mode is refused while the view is flipped, so the flip is undone before OnWriting
        // is tried.
        if (run->isFlip) run->OnFlip();

        run->OnWriting();
        EXPECT_EQ(run->isFlip, !c.refused) << "write mode flips the view where it is allowed";
        // The window's first value shows whether the flip reached the drum logic: it is 30 where
        // the flip was refused and 0 where write mode turned the view.
        EXPECT_EQ(logic->VisibleWindow().first, c.refused ? 30.0f : 0.0f);
    }
}

TEST(GameRunControls, ScrollSpeedSettingReachesTheDrumLogicWithinTheControlsRange) {
    struct Case {
        float setting, used;
    };
    // Settings are limited to 1 to 12, and not a number becomes 2. The drum logic's target is one
    // more than that times SCROLL_FACTOR, so a setting of 0 is used as 1 and gives twice the
    // factor, and 20 is used as 12 and gives thirteen times the factor.
    for (const auto& c : {Case{2, 2}, Case{0, 1}, Case{20, 12}, Case{std::nanf(""), 2}}) {
        SCOPED_TRACE(c.setting);
        RunWorld world;
        auto run = DrumRun(world, world.Options(TwoBars()));
        run->SetScrollSpeed(c.setting);
        auto* logic = dynamic_cast<GameLogic*>(&run->Logic(LogicType::Game));
        ASSERT_NE(logic, nullptr);
        EXPECT_FLOAT_EQ(logic->TargetScrollSpeedDrums(), (c.used + 1) * GameRun::SCROLL_FACTOR);
    }
}
