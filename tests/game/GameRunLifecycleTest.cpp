// The play run's life cycle: what it copies from the options, what Init prepares, the lead-in and
// the run clock, the state changes and their callback, the fixed step (loop restart, end of the
// song), leaving the song, and how input reaches the logics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "charts/CChip.h"
#include "core/AppConst.h"
#include "core/AppTime.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "game/GameRules.h"
#include "game/RunFakes.h"

using runtest::ChartBuilder;
using runtest::RunWorld;
namespace dtx = runtest::dtx;

namespace {

// One snare chip in each given bar, at 120 BPM (a bar is 2000 ms).
ChartBuilder SnaresIn(const std::vector<int>& bars) {
    // Bar n starts at n times 2000 ms, counted from bar 0, so a chip in bar 5 is due at 10000 ms.
    // The tests below take their expected clock values from this.
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1);
    for (int bar : bars) chart.Chips(bar, dtx::kSnare, "01");
    return chart;
}

}  // namespace

TEST(GameRun, TakesPlayersLanesAndAssistedMarkFromTheOptions) {
    struct Case {
        bool isPK;
        int deviceNumber, laneNumber;
        float speed;
        bool autoPlay;
        int players;
        // A reference to one of GameRun's own static lane lists, which outlive the table; the
        // check below compares the contents.
        const std::vector<ELane>& lanes;
        bool cheat;
        const char* why;
    };
    // The player count is limited to 1 to 3, so 0 gives 1 and 5 gives 3, and lane numbers other
    // than 3 and 5 give eight lanes. A solo run takes its assisted mark from the options, so speed
    // 0.8 alone leaves it unmarked. A versus run ignores that flag and goes by speed: 0.8 is
    // marked, while auto play at 1.0 is not.
    const Case cases[] = {
        {false, 0, 8, 1.0f, false, 1, GameRun::lane8, false, "no devices still make one player"},
        {false, 5, 5, 1.0f, false, 3, GameRun::lane5, false, "at most three players"},
        {false, 2, 3, 1.0f, false, 2, GameRun::lane3, false, "three lanes"},
        {false, 1, 4, 1.0f, false, 1, GameRun::lane8, false, "any other lane number plays eight"},
        {false, 1, 8, 0.8f, false, 1, GameRun::lane8, false, "the options' flag replaces the speed mark"},
        {false, 1, 8, 1.0f, true, 1, GameRun::lane8, true, "auto play from the settings is assisted"},
        {true, 3, 3, 0.8f, false, 1, GameRun::lane8, true,
         "versus: one player, eight lanes, slow is assisted"},
        {true, 1, 8, 1.0f, true, 1, GameRun::lane8, false, "versus ignores the auto-play option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RunWorld world;
        auto options = world.Options(ChartBuilder().Bpm(120));
        options.isPK = c.isPK;
        options.deviceNumber = c.deviceNumber;
        options.laneNumber = c.laneNumber;
        options.speed = c.speed;
        // The options are altered after they were built, so the assisted flag has to be set by
        // hand along with auto play.
        options.isAutoPlay = options.isCheat = c.autoPlay;
        // Constructed directly instead of through MakeRun, so the values checked come from the
        // constructor alone.
        GameRun run(options);
        EXPECT_EQ(run.m_DeviceNumber, c.players);
        EXPECT_EQ(run.openLanes, c.lanes);
        EXPECT_EQ(run.isCheat, c.cheat);
        EXPECT_EQ(run.isAutoPlay, c.autoPlay && !c.isPK);
        EXPECT_FLOAT_EQ(world.sound.pitch, c.speed);
        EXPECT_DOUBLE_EQ(AppTime::TimeScale(), c.speed);
        // The lane width is the eight-lane one in each case, also with three or five lanes.
        EXPECT_EQ(run.laneWidth, GameRun::lane8W);
    }
}

TEST(GameRun, VersusRunIgnoresTouchPerspectiveAndPointerOptions) {
    for (bool pk : {false, true}) {
        SCOPED_TRACE(pk ? "versus" : "solo");
        RunWorld world;
        auto options = world.Options(ChartBuilder().Bpm(120));
        options.isPK = pk;
        options.isTouch = true;
        // Perspective is off in the options, so finding it on in the solo run shows that touch
        // forced it. In the versus run touch is ignored, and perspective stays off. The pointer
        // option is false as well, yet the versus run has its pointer on.
        options.is3D = false;
        options.isPointer = false;
        GameRun run(options);
        EXPECT_EQ(run.isTouch, !pk);
        EXPECT_EQ(run.is3D, !pk) << "a touch run always uses perspective";
        EXPECT_EQ(run.isPointer, pk);
    }
}

TEST(GameRun, VolumeFromTheOptionsSetsDrumAndMusicVolumes) {
    RunWorld world;
    auto options = world.Options(ChartBuilder().Bpm(120));
    options.volume = 0.25f;
    GameRun run(options);
    EXPECT_FLOAT_EQ(run.volume, 0.25f);
    // The drum volume moves against the slider, 1.5 - 0.25 = 1.25, while the music takes the
    // slider value as it is.
    EXPECT_FLOAT_EQ(world.sound.effectVolume, 1.25f);
    EXPECT_FLOAT_EQ(world.sound.bgmVolume, 0.25f);
}

TEST(GameRun, CurrentPlayerLeftFromALargerRunIsReset) {
    for (int players : {1, 3}) {
        RunWorld world;
        // The current player is static and survives from one run to the next. Number 2 exists
        // among three players and is kept; with one player it is out of range and would find no
        // player data, so it goes back to 0.
        GameRun::m_CurrentDeviceID = 2;
        auto options = world.Options(ChartBuilder().Bpm(120));
        options.deviceNumber = players;
        auto run = world.MakeRun(options);
        EXPECT_EQ(GameRun::m_CurrentDeviceID.load(), players == 1 ? 0 : 2);
        ASSERT_NE(run->CurrentPlayerData(), nullptr);
    }
}

TEST(GameRun, SkippingEmptyBarsStartsTwoBarsBeforeTheFirstDrumChip) {
    struct Case {
        bool skip;
        std::vector<int> bars;
        int startBar;
        double startClock_ms;
        const char* why;
    };
    // The start bar is the first drum bar minus 2, but at least 0: bar 7 gives 5, and bar 1 would
    // give -1 and becomes 0. A start at bar 5 sets the clock straight to 5 * 2000 = 10000 ms,
    // while a start at bar 0 gets the lead-in of one bar, from -2000.
    const Case cases[] = {
        {true, {7, 9}, 5, 10000, "bar 5 starts at 10 s, no lead-in"},
        {true, {1}, 0, -2000, "never before bar 0: the lead-in plays"},
        {false, {7}, 0, -2000, "without skipping play starts at the top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RunWorld world;
        auto options = world.Options(SnaresIn(c.bars));
        options.isSkipEmptyBar = c.skip;
        auto run = world.MakeRecordedRun(options);
        EXPECT_EQ(run->startBar, c.startBar);
        // firstNoteExistBar equals the start bar, not the bar of the first chip; without skipping
        // it is 0 even though the first chip is in bar 7.
        EXPECT_EQ(run->firstNoteExistBar, c.startBar);
        run->GameStart();
        EXPECT_DOUBLE_EQ(run->LastedTime_ms, c.startClock_ms);
    }
}

TEST(GameRun, ClickChipsLeadByTheInputLatencyUnlessAutoPlaying) {
    for (bool autoPlay : {false, true}) {
        SCOPED_TRACE(autoPlay ? "auto play" : "played");
        RunWorld world;
        auto options = world.Options(SnaresIn({1, 2}));
        options.midiInOffset_ms = 30;
        options.isAutoPlay = autoPlay;
        auto run = world.MakeRun(options);
        // The offset is the latency with its sign turned, which moves the clicks 30 ms earlier.
        // The sound front gets the same latency with a positive sign, and auto play sets both to
        // 0.
        const int expected = autoPlay ? 0 : -30;
        int clicks = 0;
        for (const auto& chip : run->songFile.listChip) {
            if (chip->Channel != Kessaro::EChannel::Click) continue;
            ++clicks;
            EXPECT_EQ(chip->noteOnTimeOffset_ms, expected);
        }
        // SnaresIn writes no click chips itself, so this makes sure the loop above had some to
        // check.
        EXPECT_GT(clicks, 0);
        EXPECT_EQ(world.sound.midiInOffset, autoPlay ? 0 : 30);
    }
}

TEST(GameRun, KeepsOnlyBackgroundPicturesThatExistInTheSongFolder) {
    for (bool noBG : {false, true}) {
        SCOPED_TRACE(noBG ? "no backgrounds" : "backgrounds");
        RunWorld world;
        testsupport::WriteFile(world.SongDir() / "bg.png", "png");
        testsupport::WriteFile(world.SongDir() / "empty.png", "");
        // This picture exists and has content, so its place outside the song's folder is the only
        // reason left to refuse it. empty.png in turn lies in the right place and fails only for
        // having no bytes.
        testsupport::WriteFile(world.SongDir().parent_path() / "outside.png", "png");
        auto chart = SnaresIn({1});
        chart.Bmp("01", "bg.png").Bmp("02", "missing.png").Bmp("03", "empty.png").Bmp("04", "../outside.png");
        // No movie.mp4 is written, yet the entry is expected to stay in listAVI. The check for an
        // existing file applies to the pictures; the movie list is emptied only when backgrounds
        // are switched off.
        chart.Line("#AVI01: movie.mp4");
        auto options = world.Options(chart);
        options.isNoBG = noBG;
        auto run = world.MakeRun(options);
        if (noBG) {
            EXPECT_TRUE(run->m_BGAList.empty());
            EXPECT_TRUE(run->songFile.listAVI.empty());
        } else {
            ASSERT_EQ(run->m_BGAList.size(), 1u);
            // The key 1 comes from the number "01" in the chart. equivalent compares the files
            // themselves, so a differently spelled path to the same picture passes.
            EXPECT_TRUE(std::filesystem::equivalent(run->m_BGAList.at(1), world.SongDir() / "bg.png"));
            EXPECT_EQ(run->songFile.listAVI.size(), 1u);
            EXPECT_TRUE(world.app.LogCapture().Contains(engine::LogType::Warning,
                                                        "Background picture refused, it lies outside the "
                                                        "song's folder: ../outside.png"));
        }
    }
}

TEST(GameRun, LeadInBarUsesTheTempoAndFallsBackTo120) {
    struct Case {
        double bpm;
        double clock_ms;
        const char* why;
    };
    // The lead-in is four beats, 4 * 60000 / BPM: 2000 ms at 120 and 4000 ms at 60. A tempo that
    // is zero, negative or not finite counts as 120, because dividing by it would give a lead-in
    // that is endless, backwards or not a number.
    const Case cases[] = {
        {120, -2000, "four beats at 120"},
        {60, -4000, "a tempo chip that passed before a restart"},
        {0, -2000, "a MIDI file without a tempo"},
        {std::numeric_limits<double>::quiet_NaN(), -2000, "not a number"},
        {std::numeric_limits<double>::infinity(), -2000, "infinite"},
        {-90, -2000, "negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RunWorld world;
        auto run = world.MakeRecordedRun(world.Options(SnaresIn({1})));
        // Overwrites the tempo read from the chart after the run is ready, since GameStart uses
        // whatever BPM holds at that moment.
        run->BPM = c.bpm;
        run->GameStart();
        EXPECT_DOUBLE_EQ(run->LastedTime_ms, c.clock_ms);
        // Every later clock value builds on the start time, so a start time that is not finite
        // would spoil the whole run. The second of play below confirms that the clock really
        // advances.
        EXPECT_TRUE(std::isfinite(run->StartTime_ms));
        world.driver.StepFor(1.0);
        EXPECT_NEAR(run->LastedTime_ms, c.clock_ms + 1000, 1e-6) << "the run plays";
    }
}

TEST(GameRun, ClockRunsAtTheGameSpeedAndOnlyWhilePlaying) {
    RunWorld world;
    auto options = world.Options(SnaresIn({1}));
    options.speed = 1.5f;
    auto run = world.MakeRecordedRun(options);
    auto logic = world.GameLogicOf(*run);
    // Time passes before GameStart to show that a stopped run does not pass frame updates on to
    // its logics.
    world.driver.StepFor(0.5);
    EXPECT_TRUE(logic->clockSeen.empty()) << "a stopped run does not update its logics";

    run->GameStart();
    world.driver.StepFor(1.0);
    // One second at speed 1.5 moves the clock by 1500 ms, from -2000 to -500.
    EXPECT_NEAR(run->LastedTime_ms, -2000 + 1500, 1e-6);
    ASSERT_FALSE(logic->clockSeen.empty());
    // Had the logics been updated before the clock, the last value they saw would be one frame
    // behind the run's.
    EXPECT_DOUBLE_EQ(logic->clockSeen.back(), run->LastedTime_ms) << "logics update after the clock moved";
}

TEST(GameRun, PauseFreezesTheClockAndResumeContinuesFromThere) {
    RunWorld world;
    auto run = world.MakeRecordedRun(world.Options(SnaresIn({1, 2})));
    auto logic = world.GameLogicOf(*run);
    run->GameStart();
    world.driver.StepFor(1.0);
    const double atPause = run->LastedTime_ms;

    run->GamePause(true);
    EXPECT_EQ(run->GetGameState(), GameState::Pause);
    EXPECT_DOUBLE_EQ(AppTime::TimeScale(), 0);
    const size_t updates = logic->clockSeen.size();
    // Two seconds pass while paused. The clock stays at -1000 and the logics get no frame updates,
    // and after resuming half a second leads to -500, so the pause leaves no gap.
    world.driver.StepFor(2.0);
    EXPECT_DOUBLE_EQ(run->LastedTime_ms, atPause);
    EXPECT_EQ(logic->clockSeen.size(), updates);
    EXPECT_GT(world.trace.Count("Game._FixedUpdate"), 0) << "fixed steps go on while paused";

    run->GamePause(false);
    EXPECT_DOUBLE_EQ(AppTime::TimeScale(), 1);
    world.driver.StepFor(0.5);
    EXPECT_NEAR(run->LastedTime_ms, atPause + 500, 1e-6);
    const auto calls = world.trace.Calls();
    const int pause = world.trace.IndexOf("Game.GamePause true");
    const int resume = world.trace.IndexOf("Game.GamePause false");
    // Both calls must have been found, in this order, before their positions are used as indexes
    // into the list.
    ASSERT_GE(pause, 0);
    ASSERT_GT(resume, pause);
    // The game logic hears of the pause or resume first and the music follows directly, which is
    // why the next entry is checked and not just any later one.
    EXPECT_EQ(calls[pause + 1], "Sound.PauseBGM");
    EXPECT_EQ(calls[resume + 1], "Sound.PlayBGM") << "the music realigns to the frozen clock";
}

TEST(GameRun, StateCallbackComesBeforeEachChangeAndOnlyForChanges) {
    RunWorld world;
    auto run = world.MakeRecordedRun(world.Options(SnaresIn({1})));
    std::vector<std::string> seen;
    // Writes the state the run still has, then the one it is about to take: 0 is playing, 1 paused
    // and 2 stopped. The left number would equal the right one if the callback came after the
    // change.
    run->StateChangeCallback = [&](GameState next) {
        seen.push_back(std::to_string(static_cast<int>(run->GetGameState())) + ">" +
                       std::to_string(static_cast<int>(next)));
    };
    run->GamePause(false);  // not paused: nothing
    run->GameStop();        // already stopped: nothing
    run->GameStart();
    // A restart while playing goes to the logics again, hence two GameStart calls, but the state
    // stays the same and the callback is not called.
    run->GameStart();  // restart while playing: no callback
    run->GamePause(true);
    run->GamePause(true);
    run->GamePause(false);
    run->GameStop();
    EXPECT_EQ(seen, (std::vector<std::string>{"2>0", "0>1", "1>0", "0>2"}));
    EXPECT_EQ(world.trace.Count("Game.GameStart"), 2);
    // Requests that change nothing are dropped before the logics: the stop of a stopped run and
    // the second pause leave no trace.
    EXPECT_EQ(world.trace.Count("Game.GameStop"), 1);
    EXPECT_EQ(world.trace.Count("Game.GamePause true"), 1);
}

TEST(GameRun, EndOfSongStopsAndSettlesInsteadOfAFixedStep) {
    struct Case {
        bool showSettlement, cmd;
        int settlements;
    };
    // Settlement needs isShowSettlement on and isCMD off. The stop itself happens in all three
    // cases.
    for (const auto& c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.showSettlement) + std::to_string(c.cmd));
        RunWorld world;
        auto run = world.MakeRecordedRun(world.Options(SnaresIn({1})));
        run->isShowSettlement = c.showSettlement;
        run->isCMD = c.cmd;
        run->GameStart();
        world.driver.StepFor(3.0);
        // StepFor has already produced fixed steps, so the trace is emptied to count only those
        // made by hand below.
        world.trace.Clear();
        run->isEnd = true;
        // The end is handled at the head of the fixed step: the run stops, settles if allowed, and
        // returns without passing the step on to the logics.
        run->_FixedUpdate();
        EXPECT_EQ(run->GetGameState(), GameState::Stoped);
        EXPECT_NEAR(run->TotalGameTime_ms, 3000, 1e-6) << "unscaled time since the start";
        EXPECT_EQ(world.trace.Count("Game.Settlement"), c.settlements);
        EXPECT_EQ(world.trace.Count("Game._FixedUpdate"), 0);
        EXPECT_EQ(world.trace.Count("Game.GameStop"), 1);
        // The first call used up isEnd, so this one is an ordinary step: it reaches the logic and
        // does not settle a second time.
        run->_FixedUpdate();
        EXPECT_EQ(world.trace.Count("Game.Settlement"), c.settlements) << "once per end of song";
        EXPECT_EQ(world.trace.Count("Game._FixedUpdate"), 1);
    }
}

TEST(GameRun, LoopedSectionRestartsWhenTheNotationLogicPassesItsEnd) {
    RunWorld world;
    auto run = world.MakeRecordedRun(world.Options(SnaresIn({1, 2, 3})));
    run->GameStart();
    world.driver.StepFor(0.5);
    world.trace.Clear();
    // The flag is raised by hand, as no notation logic takes part here.
    run->isStaffEnd = true;
    run->isLoopPlay = true;
    run->_FixedUpdate();
    // The restart happens within the step, and the step then still goes on to the logics, unlike
    // at the end of the song. The list holds all game calls, so it also shows that a loop restart
    // does not settle.
    EXPECT_EQ(world.trace.Starting("Game."),
              (std::vector<std::string>{"Game.GameStop", "Game.GameStart", "Game._FixedUpdate"}));
    EXPECT_EQ(run->GetGameState(), GameState::Playing);
    // The flag must be cleared, or each following fixed step would restart the section again.
    EXPECT_FALSE(run->isStaffEnd);
}

TEST(GameRun, LeavingTheSongStoresTheOffsetAndKeepsTheRun) {
    RunWorld world;
    std::filesystem::create_directories(AppConst::CustomConfigPath());  // made at start-up
    LocalConfig::bgmOffset = 100;
    auto run = world.MakeRecordedRun(world.Options(SnaresIn({1})));
    // The input is connected so that the broadcast further down can show that leaving disconnects
    // it.
    run->RegeisterEvents(run->instrumentType);
    run->GameStart();
    run->AddBgmOffset(20);
    // A speed other than 1, so that the time scale of 1 after leaving shows a real reset.
    run->SetGameSpeed(1.5f);
    run->GameExit();

    EXPECT_EQ(run->GetGameState(), GameState::Stoped);
    EXPECT_DOUBLE_EQ(AppTime::TimeScale(), 1);
    // The global offset takes over the run's own part on leaving: 100 + 20 = 120.
    EXPECT_EQ(LocalConfig::bgmOffset, 120);
    EXPECT_EQ(GameRun::m_Run, run);
    EXPECT_TRUE(world.trace.Has("Game.HidePanel"));
    EXPECT_TRUE(world.trace.Has("Sound.HandleMusicByExit"));
    STInputEvent hit;
    hit.Pad = EPad::SD;
    EventCenter::Broadcast(EventKey::PadEvent, EInputDevice::Keyboard, 0, hit);
    EXPECT_FALSE(world.trace.Has("Game.OnPadEvent")) << "no input after leaving";

    // The settings are saved by a background job, so the file may be read only once the jobs are
    // done.
    ASSERT_TRUE(Loom::WaitForJobs(5));
    const auto file = std::filesystem::path(AppConst::CustomConfigPath()) / "LocalConfig.json";
    EXPECT_NE(testsupport::ReadFile(file).find("\"bgmOffset\": 120"), std::string::npos)
        << testsupport::ReadFile(file);
}

TEST(GameRun, PadHitsReachTheStaffLogicFirstThenTheGameLogicAsTheirPlayer) {
    struct Case {
        int players;
        EInputDevice type;
        int deviceId;
        int player;
    };
    // With one player, each device plays as player 0. With more, MIDI device numbers start at 1
    // and are lowered by one, so device 2 is player 1, while keyboard numbers start at 0 and are
    // used unchanged.
    const Case cases[] = {
        {1, EInputDevice::MidiIn, 2, 0}, {2, EInputDevice::Keyboard, 0, 0}, {2, EInputDevice::MidiIn, 1, 0},
        {2, EInputDevice::MidiIn, 2, 1}, {3, EInputDevice::Keyboard, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players, device " + std::to_string(c.deviceId));
        RunWorld world;
        auto options = world.Options(SnaresIn({1}));
        options.deviceNumber = c.players;
        auto run = world.MakeRecordedRun(options);
        auto staff = std::make_shared<runtest::RecordingStaffLogic>(run.get(), world.trace);
        run->AddLogic(LogicType::Staff, staff);
        run->RegeisterEvents(InstrumentType::Drum);

        STInputEvent hit;
        hit.Pad = EPad::BD;
        hit.TimeStamp_ms = 1234.5;
        hit.Velocity = 90;
        EventCenter::Broadcast(EventKey::PadEvent, c.type, c.deviceId, hit);
        // The same hit again with an unknown pad. It must reach neither logic, which is why two
        // calls in total are expected below, one for each logic.
        hit.Pad = EPad::Unknown;
        EventCenter::Broadcast(EventKey::PadEvent, c.type, c.deviceId, hit);

        EXPECT_EQ(
            world.trace.Starting("Staff.OnPadEvent").size() + world.trace.Starting("Game.OnPadEvent").size(),
            2u);
        EXPECT_LT(world.trace.IndexOf("Staff.OnPadEvent"), world.trace.IndexOf("Game.OnPadEvent"));
        ASSERT_EQ(staff->pads.size(), 1u);
        const auto& s = staff->pads[0];
        EXPECT_EQ(s.player, c.player);
        EXPECT_EQ(s.pad, EPad::BD);
        // The notation logic gets a fixed time of 0 and full velocity 127, whatever the event
        // holds. The game logic gets the real time stamp and velocity, which it needs for judging.
        EXPECT_DOUBLE_EQ(s.timeStamp_ms, 0);
        EXPECT_EQ(s.velocity, 127);
        const auto& g = world.GameLogicOf(*run)->pads.at(0);
        EXPECT_EQ(g.type, c.type);
        EXPECT_EQ(g.player, c.player);
        EXPECT_DOUBLE_EQ(g.timeStamp_ms, 1234.5);
        EXPECT_EQ(g.velocity, 90);
    }
}

TEST(GameRun, ListensToTheInputOfItsInstrumentOnly) {
    RunWorld world;
    auto run = world.MakeRecordedRun(world.Options(SnaresIn({1})));
    STInputEvent event;
    event.Pad = EPad::SD;
    event.Note = 60;

    // An unknown instrument connects nothing, so neither event has a listener afterwards.
    run->RegeisterEvents(InstrumentType::Unknown);
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::PadEvent));
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::MidiEvent));

    run->RegeisterEvents(InstrumentType::Piano);
    // Both kinds of event are sent, but a piano run listens to MidiEvent only, so the pad event
    // has no effect.
    EventCenter::Broadcast(EventKey::PadEvent, EInputDevice::MidiIn, 1, event);
    EventCenter::Broadcast(EventKey::MidiEvent, EInputDevice::MidiIn, 1, event);
    ASSERT_EQ(world.GameLogicOf(*run)->midi.size(), 1u);
    EXPECT_EQ(world.GameLogicOf(*run)->midi[0], event) << "handed on unchanged";
    EXPECT_FALSE(world.trace.Has("Game.OnPadEvent"));

    // The same instrument must be named as when connecting, since it decides which event is
    // disconnected.
    run->RemoveEvents(InstrumentType::Piano);
    EventCenter::Broadcast(EventKey::MidiEvent, EInputDevice::MidiIn, 1, event);
    EXPECT_EQ(world.GameLogicOf(*run)->midi.size(), 1u);
}

TEST(GameRun, InputAfterTheRunHasGoneReachesNothing) {
    RunWorld world;
    auto run = world.MakeRecordedRun(world.Options(SnaresIn({1})));
    run->RegeisterEvents(InstrumentType::Drum);
    // The static m_Run and the local pointer both share the run, so both must let go before it is
    // destroyed. RemoveEvents is deliberately not called: the run's end alone has to keep later
    // input away.
    GameRun::m_Run.reset();
    run.reset();
    STInputEvent event;
    event.Pad = EPad::SD;
    EventCenter::Broadcast(EventKey::PadEvent, EInputDevice::MidiIn, 1, event);
    EXPECT_FALSE(world.trace.Has("Game.OnPadEvent"));
    EXPECT_EQ(world.sound.clock, nullptr) << "the sound front no longer reads the clock of a run that went";
}

TEST(GameRun, SoundFrontReadsTheRunClockUntilTheRunIsDestroyed) {
    RunWorld world;
    auto run = world.MakeRecordedRun(world.Options(SnaresIn({1})));
    ASSERT_NE(world.sound.clock, nullptr);
    run->GameStart();
    world.driver.StepFor(0.5);
    EXPECT_DOUBLE_EQ(world.sound.clock->LastedTime_ms(), run->LastedTime_ms);
    // The lead-in starts at -2000, and half a second of play brings it to -1500.
    EXPECT_DOUBLE_EQ(world.sound.clock->LastedTime_ms(), -1500);
    // Destroy takes the clock away from the sound front at once, although the local pointer still
    // keeps the run object alive.
    run->Destroy();
    EXPECT_EQ(world.sound.clock, nullptr);
    EXPECT_EQ(world.trace.Count("Game.Destroy"), 1);
}

TEST(GameRun, PlayerBookkeepingSkipsPlayersWhoHitTheChip) {
    RunWorld world;
    auto options = world.Options(SnaresIn({1}));
    options.deviceNumber = 3;
    auto run = world.MakeRun(options);
    run->ResetPlayerData(10);
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(run->GetPlayerData(id)->fullCredit, GameRules::CalcFullCredit(10));
    // Three players have the numbers 0 to 2; a number beyond them gives a null pointer, which
    // callers must check.
    EXPECT_EQ(run->GetPlayerData(3), nullptr);

    Kessaro::CChip chip(Kessaro::EChannel::Snare);
    // The index ties the chip to the hit lists: AddHitChip stores this number, and scoring looks
    // for it there.
    chip.Index = 4;
    // The repeated hit is stored once, and a hit for a player who does not exist is ignored.
    run->AddHitChip(1, 4);
    run->AddHitChip(1, 4);
    run->AddHitChip(7, 4);  // no such player
    EXPECT_TRUE(run->ContainsHitChip(1, 4));
    EXPECT_FALSE(run->ContainsHitChip(0, 4));
    EXPECT_FALSE(run->ContainsHitChip(7, 4));
    EXPECT_EQ(run->GetPlayerData(1)->HitChipList().size(), 1u);

    run->CalculatePlayerScore(1, chip, Judge::Perfect);
    // Player -1 means everyone who has not hit this chip, so the hits have to be recorded before
    // this call. Players 0 and 2 get the miss, and player 1 keeps only the Perfect given by number
    // above.
    run->CalculatePlayerScore(-1, chip, Judge::Miss);
    // The same rule applies to the timing statistics: the offset is counted for player 0 but not
    // for player 1, who hit the chip.
    run->CalcAccurate(-1, chip, 200);
    EXPECT_EQ(run->GetPlayerData(0)->missNum, 1);
    EXPECT_EQ(run->GetPlayerData(2)->missNum, 1);
    EXPECT_EQ(run->GetPlayerData(1)->missNum, 0) << "player 1 hit the chip";
    EXPECT_EQ(run->GetPlayerData(1)->perfectNum, 1);
    EXPECT_EQ(run->GetPlayerData(0)->m_HitOffsetCount, 1);
    EXPECT_EQ(run->GetPlayerData(1)->m_HitOffsetCount, 0);
}
