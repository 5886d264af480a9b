// Whole play runs, started through the start sequence with the drum logic and the headless scene,
// stepped frame by frame: the lead-in, pause and resume, restart, speed change, a looped A-B
// section, and the end of the song with its settlement.
#include <gtest/gtest.h>

#include <algorithm>

#include "charts/CChip.h"
#include "core/AppTime.h"
#include "core/LocalConfig.h"
#include "game/PlayerData.h"
#include "game/RunFakes.h"
#include "support/MidiWriter.h"
#include "support/RecordingGameScene.h"

using runtest::ChartBuilder;
using runtest::RunWorld;
namespace dtx = runtest::dtx;

namespace {

// 120 BPM (2000 ms a bar): music from bar 1, a snare in bars 1 to 4.
ChartBuilder Song() {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    // "01" gives the bar a single slot, so each snare lies at the top of its bar: 2000, 4000, 6000
    // and 8000 ms. The end-of-song test counts these same four as its misses.
    for (int bar = 1; bar <= 4; ++bar) chart.Chips(bar, dtx::kSnare, "01");
    return chart;
}

// Entering the scene only begins the start sequence, so frames are stepped until it is over, for
// at most 2 s. The checks are EXPECT because ASSERT can't be used in a function that returns a
// value; after a failure the caller may get a null run.
std::shared_ptr<GameRun> Start(RunWorld& world, const GameRunConfig& options) {
    EXPECT_TRUE(GameRun::EnterGameScene(options));
    EXPECT_TRUE(world.driver.StepUntil([] { return !GameRun::IsStarting(); }, 2.0));
    return GameRun::m_Run;
}

// Needs a started run. The cast is to a reference, so a scene of another type throws std::bad_cast
// instead of giving null.
testsupport::RecordingGameScene& Scene() {
    return dynamic_cast<testsupport::RecordingGameScene&>(*GameRun::m_GameScene);
}

}  // namespace

TEST(RunScenario, PlayOpensWithALeadInBarAndTheMusicStartsAtItsChip) {
    RunWorld world;
    auto run = Start(world, world.Options(Song()));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetGameState(), GameState::Playing);
    // The start ran in the sequence's last frame, after that frame's updates.
    const double started = AppTime::UnscaleTime_ms();
    // One 4/4 bar at 120 BPM is 4 x 500 ms, and the clock counts up from minus that length to 0,
    // the top of the song.
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, -2000);

    // The music chip lies at the top of bar 1, moved earlier by the global music offset.
    const auto bgm = std::find_if(run->songFile.listChip.begin(), run->songFile.listChip.end(),
                                  [](const auto& chip) { return chip->Channel == Kessaro::EChannel::BGM; });
    ASSERT_NE(bgm, run->songFile.listChip.end());
    const double musicAt = (*bgm)->noteOnTime_ms;
    EXPECT_DOUBLE_EQ(musicAt, 2000 - LocalConfig::bgmOffset);
    // The trailing space matters: a PlayBGM call for a chip is recorded with its arguments, while
    // the plain PlayBGM() is recorded as "Sound.PlayBGM" alone and must not end the wait.
    ASSERT_TRUE(world.driver.StepUntil([&] { return !world.trace.Starting("Sound.PlayBGM ").empty(); }, 6.0));
    const double frame_ms = 1000 * runtest::RunDriver::kFrame;
    // The driver looks after whole frames, so the clock may be past the chip by less than one
    // frame but never before it.
    EXPECT_GE(run->LastedTime_ms, musicAt);
    EXPECT_LT(run->LastedTime_ms, musicAt + frame_ms);
    // Real time is compared too, since the run clock starts at -2000. With a music offset of 0 the
    // chip would lie at 2000 and this would be 4000 ms.
    EXPECT_NEAR(AppTime::UnscaleTime_ms() - started, 2000 + musicAt, frame_ms)
        << "the lead-in bar, then bar 0";
    EXPECT_GT(Scene().Count("MoveChipGameObject"), 0);
}

TEST(RunScenario, ChartWithoutATempoStillStartsWithA120LeadIn) {
    RunWorld world;
    const auto bytes = testsupport::MidiWriter(0, 480).NoteOn(0, 10, 38).NoteOff(240, 10, 38).Build();
    testsupport::WriteFile(world.SongDir() / "notempo.mid", std::string(bytes.begin(), bytes.end()));
    Folder song(FolderType::Song);
    song.dtxFullPath = (world.SongDir() / "notempo.mid").string();
    GameRunConfig options(song);
    ASSERT_TRUE(GameRun::EnterGameScene(options));
    ASSERT_TRUE(world.driver.StepUntil([] { return !GameRun::IsStarting(); }, 2.0));
    auto run = GameRun::m_Run;
    ASSERT_EQ(run->instrumentType, InstrumentType::Drum);
    // The tempo is cleared on the running game and the run is started again, so that the second
    // start has to work out its lead-in from a BPM of 0.
    run->BPM = 0;  // as a chart reader gives it for a file without a tempo
    run->GameStart();
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, -2000);
    // One second must bring the clock from -2000 to -1000, which shows that it runs on at normal
    // speed and was not just set once.
    world.driver.StepFor(1.0);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, -1000);
}

TEST(RunScenario, PauseFreezesClockAndChipsAndResumeGoesOnFromThere) {
    RunWorld world;
    auto run = Start(world, world.Options(Song()));
    world.driver.StepFor(3.0);
    run->GamePause(true);
    // Taken after the pause call, as the clock must stand still from here. Three seconds after a
    // start at -2000 it is near 1000 ms.
    const double frozen = run->LastedTime_ms;
    const int moves = Scene().Count("MoveChipGameObject");
    world.driver.StepFor(2.0);
    EXPECT_DOUBLE_EQ(AppTime::TimeScale(), 0);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, frozen);
    EXPECT_EQ(Scene().Count("MoveChipGameObject"), moves) << "nothing scrolls while paused";
    EXPECT_TRUE(world.trace.Has("Sound.PauseBGM"));

    run->GamePause(false);
    world.driver.StepFor(1.0);
    // The two paused seconds are not caught up: only the second stepped after the resume is added.
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, frozen + 1000);
    EXPECT_GT(Scene().Count("MoveChipGameObject"), moves);
}

TEST(RunScenario, RestartPlaysFromTheTopWithFreshStatistics) {
    RunWorld world;
    auto run = Start(world, world.Options(Song()));
    world.driver.StepFor(5.0);
    const auto before = run->CurrentPlayerData();
    int callbacks = 0;
    // Set after the first start, so that the counter sees nothing but the restart.
    run->StateChangeCallback = [&](GameState) { ++callbacks; };
    run->GameStart();
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, -2000);
    EXPECT_EQ(callbacks, 0) << "Playing to Playing";
    EXPECT_NE(run->CurrentPlayerData(), before);
    world.driver.StepFor(1.0);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, -1000);
}

TEST(RunScenario, SpeedChangeMovesTheClockAndTheMusicTogether) {
    RunWorld world;
    auto run = Start(world, world.Options(Song()));
    run->SetGameSpeed(1.5f);
    // No frame runs between the speed change and this reading, so the next 2 s all count at 1.5: 2
    // x 1000 x 1.5 = 3000 ms.
    const double at = run->LastedTime_ms;
    world.driver.StepFor(2.0);
    EXPECT_DOUBLE_EQ(AppTime::TimeScale(), 1.5);
    EXPECT_FLOAT_EQ(world.sound.pitch, 1.5f);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, at + 3000);
    EXPECT_FALSE(run->isCheat);
    // Slowing down marks the run as assisted, while the faster speed above did not.
    run->SetGameSpeed(0.5f);
    EXPECT_TRUE(run->isCheat);
}

TEST(RunScenario, ABSectionPlaysFromItsStartBarAndLoopsAtItsEnd) {
    RunWorld world;
    // Must be set before the start, because the fake looks at it when the run asks for its staff
    // logic.
    world.modes.withStaff = true;
    auto run = Start(world, world.Options(Song()));
    auto staff = world.modes.staff.lock();
    ASSERT_NE(staff, nullptr);
    // What the notation logic does: play the chosen bars, report their end.
    staff->onGameStart = [](GameRun& r) {
        // Bars count from 0, so start bar 2 gives 4000 ms.
        r.SectionStartPosition_ms = r.startBar * 2000.0;
        r.isLoopPlay = r.isABLoop && r.endBar != -1;
    };
    staff->onUpdate = [](GameRun& r) {
        // The end bar is played in full: with endBar 3 the section ends at (3 + 1) x 2000 = 8000
        // ms.
        if (r.LastedTime_ms >= (r.endBar + 1) * 2000.0) r.isStaffEnd = true;
    };

    run->SetABLoop(true);
    EXPECT_EQ(run->GetGameState(), GameState::Stoped);
    // The bars are set while the run is stopped, since onGameStart reads them during the GameStart
    // below.
    run->startBar = 2;
    run->endBar = 3;
    run->GameStart();
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, 4000) << "no lead-in after the top of the song";

    // Counted after the manual start, so one more can only be the loop's own restart. The section
    // lasts 4 s, within the 6 s limit.
    const int starts = world.trace.Count("Staff.GameStart");
    ASSERT_TRUE(world.driver.StepUntil([&] { return world.trace.Count("Staff.GameStart") > starts; }, 6.0));
    EXPECT_EQ(run->GetGameState(), GameState::Playing);
    EXPECT_FALSE(run->isStaffEnd);
    // The restart ran in this frame's fixed step; the frame then moved the clock once.
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, 4000 + 1000 * runtest::RunDriver::kFrame)
        << "back to the section's start";
    EXPECT_TRUE(run->isCheat);
}

TEST(RunScenario, EndOfTheSongStopsTheRunAndSettlesOnce) {
    RunWorld world;
    auto run = Start(world, world.Options(Song()));
    const double started = AppTime::UnscaleTime_ms();
    ASSERT_TRUE(world.driver.StepUntil([&] { return run->GetGameState() == GameState::Stoped; }, 20.0));
    const double elapsed = AppTime::UnscaleTime_ms() - started;
    // Steps on after the stop, so that a second settlement would have time to show up in the
    // counts below.
    world.driver.StepFor(1.0);

    EXPECT_EQ(world.trace.Count("Network.Settlement"), 1);
    EXPECT_EQ(world.trace.Count("SettlementUI.Show"), 1);
    EXPECT_TRUE(world.trace.Has("Sound.StopAllMusic"));
    ASSERT_EQ(world.online.settlements.size(), 1u);
    const auto& payload = world.online.settlements[0];
    EXPECT_EQ(payload.stats, run->CurrentPlayerData());
    EXPECT_EQ(payload.stats->missNum, 4) << "four snares let pass";
    // Unscaled from the start (one frame before `started`) to the end.
    EXPECT_NEAR(payload.playTime_s * 1000.0, elapsed, 1000 * runtest::RunDriver::kFrame + 1e-3);
    // Bar 4 is the last with a note and ends at 5 x 2000 ms.
    EXPECT_GT(run->LastedTime_ms, 10000) << "past the last bar";
    EXPECT_FALSE(payload.isCheat);

    world.screens.restart();
    EXPECT_EQ(run->GetGameState(), GameState::Playing);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, -2000);
}
