// The drum play logic on a real run and chart, frame by frame on the fake clock: judgement at the
// window boundaries, misses, combo, fever and the gauge, auto play, write mode, wait for input, the
// scheduler's removal of chips that pass out of list order, one replayed song, and hits arriving
// from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "core/AppTime.h"
#include "core/LocalConfig.h"
#include "game/ChartBuilder.h"
#include "game/GameLogic.h"
#include "game/GameRulesTestSupport.h"
#include "game/GameRun.h"
#include "game/RunFakes.h"
#include "support/RecordingGameScene.h"

namespace {

using Kessaro::CChip;
using Kessaro::EChannel;
using runtest::ChartBuilder;
namespace dtx = runtest::dtx;

// The screens' fake, also recording the overlay's gauge.
class GaugeScreens : public runtest::RecordingRunScreens {
public:
    explicit GaugeScreens(runtest::RunTrace& trace) : RecordingRunScreens(trace), m_Trace(trace) {}
    void OverlayOnSetPowerProgress(float value) override {
        fill = value;
        fills.push_back(value);
    }
    void OverlayOnClickPowerProgressLight() override { m_Trace.Add("PlayCtrlUI.OnClickPowerProgressLight"); }
    void OverlayOnStopPowerProgressLight() override { m_Trace.Add("PlayCtrlUI.OnStopPowerProgressLight"); }

    float fill = -1;
    std::vector<float> fills;

private:
    runtest::RunTrace& m_Trace;
};

// One drum run on the headless scene with the drum logic, driven frame by frame.
class DrumPlay {
public:
    DrumPlay() { RunServices::Install(&screens); }
    ~DrumPlay() {
        RunServices::Install(&world.screens);
        GameLogic::isAutoFullCombo = false;
    }

    // Plain options: one player, eight lanes, sound on, no assistance, perspective Game view.
    GameRunConfig Options(const ChartBuilder& chart) {
        GameRunConfig o = world.Options(chart);
        o.isMute = false;
        o.isAutoPlay = false;
        o.isCheat = false;
        o.isWaitUserInput = false;
        o.isTouch = false;
        o.is3D = true;
        o.gameViewMode = GameViewMode::Game;
        o.scrollSpeed = 2;
        o.laneNumber = 8;
        o.deviceNumber = 1;
        o.midiInOffset_ms = 0;
        return o;
    }

    void Make(const GameRunConfig& options) {
        run = world.MakeRun(options);
        auto& root = world.app.Runtime().CreateObject("DrumScene");
        scene = &root.AddComponent<testsupport::RecordingGameScene>(3);
        logic = std::make_shared<GameLogic>(*run);
        scene->Init(logic.get());
        logic->Init(scene, options.scrollSpeed);
        run->AddLogic(LogicType::Game, logic);
    }

    // Starts play and runs the first frame, which brings the first chips into view.
    void Start() {
        run->GameStart();
        world.driver.Step();
    }

    // Frames of at most 10 ms until the run clock reads `lasted` (ms of chart time).
    void StepTo(double lasted) {
        for (int guard = 0; guard < 100000; ++guard) {
            const double gap = lasted - run->LastedTime_ms.load();
            if (gap <= 1e-7) return;
            world.driver.Step(std::min(gap, 10.0) / 1000.0);
        }
        FAIL() << "the run clock does not move";
    }

    void Hit(EPad pad, int deviceId = 0, EInputDevice type = EInputDevice::Keyboard, double timeStamp_ms = -1,
             double arrival_ms = -1) {
        STInputEvent e;
        e.Pad = pad;
        e.Velocity = 100;
        e.DeviceID = deviceId;
        e.TimeStamp_ms = timeStamp_ms >= 0 ? timeStamp_ms : AppTime::UnscaleTime_ms();
        e.ArrivalTime_ms = arrival_ms;
        run->OnPadEvent(type, deviceId, e);
    }

    bool StepUntilStopped(double maxSeconds) {
        return world.driver.StepUntil([this] { return run->GetGameState() == GameState::Stoped; },
                                      maxSeconds);
    }

    PlayerData& Player(int id = 0) { return *run->GetPlayerData(id); }

    // The song's drum chips in list order.
    std::vector<CChip*> DrumChips() const {
        std::vector<CChip*> chips;
        for (const auto& c : run->songFile.listChip) {
            if (c->IsDrumsVisableChip()) chips.push_back(c.get());
        }
        return chips;
    }

    // The drum chips in the logic's visible list (bar and beat lines left out).
    std::vector<CChip*> VisibleDrums() const {
        auto chips = logic->VisibleChips();
        std::erase_if(chips, [](const CChip* c) { return !c->IsDrumsVisableChip(); });
        return chips;
    }

    std::vector<HitEvent> HitEvents() const {
        std::vector<HitEvent> hits;
        for (const auto& call : scene->Calls()) {
            if (call.op == "OnHitEvent" && call.hit) hits.push_back(*call.hit);
        }
        return hits;
    }

    int ChipCalls(const std::string& op, int chipIndex) const {
        const auto calls = scene->Calls();
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const auto& c) { return c.op == op && c.chip == chipIndex; }));
    }

    runtest::RunWorld world;
    GaugeScreens screens{world.trace};
    std::shared_ptr<GameRun> run;
    std::shared_ptr<GameLogic> logic;
    testsupport::RecordingGameScene* scene = nullptr;
};

// 120 BPM: a bar is 2000 ms. One snare at 1000 ms.
ChartBuilder OneSnare() { return ChartBuilder().Bpm(120).Bgm(0).Chips(0, dtx::kSnare, "0001"); }

TEST(GameLogic, JudgesEachWindowBoundaryThroughTheRun) {
    // Sample windows: Perfect 40, Good 80, Miss 150 ms. The error is the run clock minus the chip's time.
    struct Case {
        double error;
        Judge judge;
    };
    const Case cases[] = {
        {-151, Judge::None},   {-150, Judge::None}, {-149, Judge::Miss},  {-81, Judge::Miss},
        {-80, Judge::Good},    {-79, Judge::Good},  {-41, Judge::Good},   {-40, Judge::Perfect},
        {-39, Judge::Perfect}, {0, Judge::Perfect}, {39, Judge::Perfect}, {40, Judge::Perfect},
        {41, Judge::Good},     {79, Judge::Good},   {80, Judge::Good},    {81, Judge::Miss},
        {149, Judge::Miss},    {150, Judge::None},  {151, Judge::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("error " + std::to_string(c.error));
        DrumPlay play;
        play.Make(play.Options(OneSnare()));
        play.Start();
        const CChip& chip = *play.DrumChips().at(0);
        ASSERT_EQ(chip.noteOnTime_ms, 1000);
        play.StepTo(1000 + c.error);
        play.Hit(EPad::SD);
        play.world.driver.Step();

        const auto hits = play.HitEvents();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].m_Judge, c.judge);
        EXPECT_EQ(hits[0].m_IsHit, c.judge != Judge::None);
        EXPECT_EQ(hits[0].m_Chip != nullptr, c.judge != Judge::None);

        // A hit that matched nothing leaves the chip to its late Miss; either way it counts once.
        play.StepTo(2500);
        const PlayerData& p = play.Player();
        EXPECT_EQ(p.perfectNum, c.judge == Judge::Perfect ? 1 : 0);
        EXPECT_EQ(p.goodNum, c.judge == Judge::Good ? 1 : 0);
        EXPECT_EQ(p.missNum, c.judge == Judge::Miss || c.judge == Judge::None ? 1 : 0);
    }
}

TEST(GameLogic, AHitIsJudgedOnThePlayClockAtItsArrivalNotAtTheLastFrame) {
    struct Case {
        float speed;
        bool paused;
        double arrivalAfterFrame_ms;  // -1: the hit is timed when it is judged
        double playedAfterFrame_ms;   // of play time, at the run's speed
        const char* why;
    };
    const Case cases[] = {
        {1.0f, false, -1, 8, "a MIDI hit 8 ms after the frame"},
        {1.5f, false, -1, 12, "8 ms of real time at x1.5"},
        {1.0f, false, 3, 3, "a key stamped by the window system 5 ms before it was handed on"},
        {1.0f, true, -1, 0, "paused: the run clock stands"},
        {1.5f, true, -1, 0, "paused at x1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DrumPlay play;
        auto options = play.Options(OneSnare());
        options.speed = c.speed;
        play.Make(options);
        play.Start();
        play.StepTo(980);
        if (c.paused) play.run->GamePause(true);
        const double frameClock = play.run->LastedTime_ms.load();
        const double frameAt = AppTime::UnscaleTime_ms();
        play.world.app.Clock().Advance(0.008);
        play.Hit(EPad::SD, 0, EInputDevice::Keyboard, -1,
                 c.arrivalAfterFrame_ms >= 0 ? frameAt + c.arrivalAfterFrame_ms : -1);
        ASSERT_EQ(play.Player().m_HitOffset.size(), 1u);
        EXPECT_NEAR(play.Player().m_HitOffset[0], frameClock + c.playedAfterFrame_ms - 1000, 1e-3);
        EXPECT_DOUBLE_EQ(play.run->LastedTime_ms.load(), frameClock)
            << "the run clock itself moves per frame";
    }
}

TEST(GameLogic, AHitThatArrivedBeforeTheFrameThatMissedItsChipDoesNotCountTheChipAgain) {
    // The hit reached the input thread while the chip was still in its window, but the lock went to
    // the frame that judged the chip a late miss first.
    DrumPlay play;
    play.Make(play.Options(OneSnare()));
    play.Start();
    play.StepTo(1160);
    ASSERT_EQ(play.Player().missNum, 1);
    play.Hit(EPad::SD, 0, EInputDevice::MidiIn, -1, AppTime::UnscaleTime_ms() - 60);
    EXPECT_EQ(play.Player().perfectNum + play.Player().goodNum, 0);
    EXPECT_EQ(play.Player().missNum, 1);
    EXPECT_EQ(play.Player().m_HitOffset.size(), 0u);
}

TEST(GameLogic, ALateMissCountsOnceAndNotAgainWhenTheChipPasses) {
    DrumPlay play;
    play.Make(play.Options(OneSnare()));
    play.Start();
    const int index = play.DrumChips().at(0)->Index;

    play.StepTo(1150);  // exactly the Miss window late: not yet
    EXPECT_EQ(play.Player().missNum, 0);
    play.world.driver.Step();
    EXPECT_EQ(play.Player().missNum, 1);
    EXPECT_EQ(play.Player().m_HitOffsetCount, 1);  // the late error enters the accuracy
    EXPECT_EQ(play.Player().combo, 0);

    play.StepTo(3000);  // past the remove distance (about 709 ms late at setting 2)
    EXPECT_EQ(play.Player().missNum, 1);
    EXPECT_EQ(play.ChipCalls("CreateChipGameObject", index), 1);
    EXPECT_EQ(play.ChipCalls("DestoryChipGameObject", index), 1);
    const auto visible = play.logic->VisibleChips();
    EXPECT_TRUE(
        std::none_of(visible.begin(), visible.end(), [&](const CChip* c) { return c->Index == index; }));
}

TEST(GameLogic, AChipThatLeavesTheLanesUnplayedIsAMissAndMatchesNothingAfter) {
    // At scroll setting 12 a chip is removed about 164 ms after its time, inside a 300 ms Miss window.
    DrumPlay play;
    auto rules = gametest::SampleGameConfig();
    rules["Judge"]["Miss"] = 300;
    ASSERT_EQ(GameRules::SetGameRules(rules), std::nullopt);
    auto options = play.Options(OneSnare());
    options.scrollSpeed = 12;
    play.Make(options);
    play.Start();

    play.StepTo(1163);
    EXPECT_EQ(play.Player().missNum, 0);
    EXPECT_EQ(play.VisibleDrums().size(), 1u);
    play.StepTo(1164);
    EXPECT_EQ(play.Player().missNum, 1);
    EXPECT_EQ(play.Player().m_HitOffsetCount, 0);  // a chip let pass adds no accuracy entry
    EXPECT_TRUE(play.VisibleDrums().empty());

    play.StepTo(1200);
    play.Hit(EPad::SD);
    play.world.driver.Step();
    ASSERT_EQ(play.HitEvents().size(), 1u);
    EXPECT_EQ(play.HitEvents()[0].m_Judge, Judge::None);
    EXPECT_EQ(play.Player().missNum, 1);
}

TEST(GameLogic, ChipsOfClosedLanesAreNeverShownJudgedOrMissed) {
    DrumPlay play;
    auto options = play.Options(ChartBuilder()
                                    .Bpm(120)
                                    .Bgm(0)
                                    .Chips(0, dtx::kSnare, "0001")
                                    .Chips(0, "1A", "0001"));  // a left cymbal: no lane of the five
    options.laneNumber = 5;
    play.Make(options);
    play.Start();
    const auto chips = play.DrumChips();
    ASSERT_EQ(chips.size(), 2u);
    const CChip& cymbal = *(chips[0]->Channel == EChannel::LeftCymbal ? chips[0] : chips[1]);
    EXPECT_EQ(play.Player().fullCredit, GameRules::CalcFullCredit(1));

    play.StepTo(1000);
    play.world.trace.Clear();
    play.Hit(EPad::LC);
    play.Hit(EPad::SD);
    EXPECT_TRUE(play.world.trace.Has("Sound.PlayDrumPad -1 26"));  // the pad's built-in sound
    ASSERT_TRUE(play.StepUntilStopped(15));

    EXPECT_EQ(play.ChipCalls("CreateChipGameObject", cymbal.Index), 0);
    EXPECT_EQ(play.Player().perfectNum, 1);
    EXPECT_EQ(play.Player().missNum, 0);
    const auto hits = play.HitEvents();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_Judge, Judge::None);
    EXPECT_EQ(hits[1].m_Judge, Judge::Perfect);
}

TEST(GameLogic, AnotherPlayersHitIsCountedButNeitherHeardNorShown) {
    DrumPlay play;
    auto options = play.Options(OneSnare());
    options.deviceNumber = 2;
    play.Make(options);
    play.Start();
    play.StepTo(1010);
    play.world.trace.Clear();
    play.Hit(EPad::SD, 2, EInputDevice::MidiIn);  // MIDI device 2 plays as player 1
    play.world.driver.Step();
    EXPECT_EQ(play.Player(1).perfectNum, 1);
    EXPECT_TRUE(play.world.trace.Starting("Sound.PlayDrumPad").empty());
    EXPECT_TRUE(play.HitEvents().empty());

    // With two players the chip stays open: player 0 can still take it, once.
    play.Hit(EPad::SD, 1, EInputDevice::MidiIn);
    play.Hit(EPad::SD, 1, EInputDevice::MidiIn);
    play.world.driver.Step();
    EXPECT_EQ(play.Player(0).goodNum + play.Player(0).perfectNum, 1);
    EXPECT_EQ(play.world.trace.Starting("Sound.PlayDrumPad").size(), 2u);
    const auto hits = play.HitEvents();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_Judge, Judge::Perfect);
    EXPECT_EQ(hits[1].m_Judge, Judge::None);
}

TEST(GameLogic, AVersusHitSendsItsMessageWithTheKeysInOrder) {
    DrumPlay play;
    auto options = play.Options(OneSnare());
    options.isPK = true;
    play.Make(options);
    play.Start();
    play.StepTo(1050);
    play.Hit(EPad::SD, 0, EInputDevice::Keyboard, 1234.5);
    play.Hit(EPad::HT, 0, EInputDevice::Keyboard, 77);
    play.world.driver.Step();
    const int index = play.DrumChips().at(0)->Index;
    ASSERT_EQ(play.world.online.vsEvents.size(), 2u);
    EXPECT_EQ(play.world.online.vsEvents[0].dump(),
              R"({"order":"Hit","hit":1,"idx":)" + std::to_string(index) +
                  R"(,"pad":1,"dec":1,"combo":1,"score":50,"time":"1234.5"})");
    EXPECT_EQ(play.world.online.vsEvents[1].dump(),
              R"({"order":"Hit","hit":0,"idx":-1,"pad":3,"dec":-1,"combo":1,"score":50,"time":"77"})");
}

TEST(GameLogic, CountsComboAndMaximumCombo) {
    // Five snares, 400 ms apart from 0: Perfect, Good, Perfect, let pass, Perfect.
    DrumPlay play;
    play.Make(play.Options(ChartBuilder().Bpm(120).Bgm(0).Chips(0, dtx::kSnare, "0101010101")));
    play.Start();
    const struct {
        double at;
        bool hit;
    } plan[] = {{0, true}, {460, true}, {780, true}, {1200, false}, {1600, true}};
    for (const auto& step : plan) {
        play.StepTo(step.at);
        if (step.hit) play.Hit(EPad::SD);
    }
    ASSERT_TRUE(play.StepUntilStopped(15));

    std::vector<int> combos;
    for (const auto& hit : play.HitEvents()) combos.push_back(hit.m_Combo);
    EXPECT_EQ(combos, (std::vector<int>{1, 2, 3, 1}));
    const PlayerData& p = play.Player();
    EXPECT_EQ(p.combo, 1);
    EXPECT_EQ(p.maxComboNum, 3);
    EXPECT_EQ(p.missNum, 1);
    EXPECT_EQ(p.score, 100 + 55 + 110 + 100);  // the rate 1.1 from the second hit of a combo
}

// A hundred snares 20 ms apart from 0, and a hi-hat at 50 s that keeps the song going.
ChartBuilder FeverChart() {
    std::string pairs;
    for (int i = 0; i < 100; ++i) pairs += "01";
    return ChartBuilder().Bpm(120).Bgm(0).Chips(0, dtx::kSnare, pairs).Chips(25, dtx::kHiHat, "01");
}

TEST(GameLogic, FeverStartsOnAFullGaugeAndEndsWhenItsTimeHasDrained) {
    DrumPlay play;  // the settings are restored first
    LocalConfig::gameDifficulty = 1;
    LocalConfig::gameStyle = 0;
    play.Make(play.Options(FeverChart()));
    play.Start();
    for (int i = 0; i < 100; ++i) {
        play.StepTo(i * 20.0);
        play.Hit(EPad::SD);
    }
    play.world.driver.Step();

    const auto hits = play.HitEvents();
    ASSERT_EQ(hits.size(), 100u);
    const auto first = std::find_if(hits.begin(), hits.end(), [](const HitEvent& h) { return h.m_IsFever; });
    ASSERT_NE(first, hits.end());
    const auto feverHits = static_cast<int>(hits.end() - first);
    // 1.5 a Perfect against 3 a second: full after about seventy.
    EXPECT_NEAR(static_cast<int>(first - hits.begin()), 70, 2);
    EXPECT_TRUE(std::all_of(first, hits.end(), [](const HitEvent& h) { return h.m_IsFever; }));
    // The hit that starts fever scores no fever points; each one after it 50.
    EXPECT_EQ(play.Player().feverScore, 50 * (feverHits - 1));
    EXPECT_EQ(hits.back().m_FeverScore, play.Player().feverScore);

    const auto feverStarts = [&] {
        int n = 0;
        for (const auto& c : play.scene->Calls()) {
            n += c.op == "OnChangeGameViewMode" && c.flag && c.mode == GameViewMode::Game &&
                 c.duration_s == 10.0f;
        }
        return n;
    };
    EXPECT_EQ(feverStarts(), 1);
    EXPECT_TRUE(play.logic->IsFever());
    EXPECT_EQ(play.logic->Gauge().m_Power, 100.0f);

    // Fever time 120 at 3 a second: 40 s from the start of fever, then 2.5 s of run-down.
    const double feverStart = static_cast<double>(first - hits.begin()) * 20.0;
    play.scene->ClearCalls();
    play.world.trace.Clear();
    ASSERT_TRUE(play.world.driver.StepUntil([&] { return play.logic->Gauge().m_FeverTime <= 0; }, 45, 0.02));
    EXPECT_NEAR(play.run->LastedTime_ms.load() - feverStart, 40000, 100);
    play.world.driver.Step();
    bool viewBack = false;
    for (const auto& c : play.scene->Calls()) {
        viewBack |= c.op == "OnChangeGameViewMode" && !c.flag && c.duration_s == 4.0f;
    }
    EXPECT_TRUE(viewBack);
    EXPECT_TRUE(play.world.trace.Has("PlayCtrlUI.OnStopPowerProgressLight"));
    EXPECT_TRUE(play.logic->IsFever());  // still on while the gauge runs down
    EXPECT_EQ(play.logic->Gauge().m_ReduceSpeed, PowerGauge::kRunDownSpeed);

    const double runDown = play.run->LastedTime_ms.load();
    ASSERT_TRUE(play.world.driver.StepUntil([&] { return !play.logic->IsFever(); }, 5, 0.02));
    EXPECT_NEAR(play.run->LastedTime_ms.load() - runDown, 2500, 60);
    EXPECT_EQ(play.logic->Gauge().m_Power, 0.0f);
    EXPECT_EQ(play.logic->Gauge().m_ReduceSpeed, 3.0f);
}

TEST(GameLogic, TheFeverScoreSaturatesLikeTheScore) {
    DrumPlay play;
    LocalConfig::gameDifficulty = 1;
    LocalConfig::gameStyle = 0;
    auto rules = gametest::SampleGameConfig();
    rules["Score"]["FeverPerfect"] = 2000000000;
    GameRules::SetGameRules(rules);
    play.Make(play.Options(FeverChart()));
    play.Start();
    for (int i = 0; i < 100; ++i) {
        play.StepTo(i * 20.0);
        play.Hit(EPad::SD);
    }
    play.world.driver.Step();
    ASSERT_TRUE(play.logic->IsFever());
    EXPECT_EQ(play.Player().feverScore, std::numeric_limits<int>::max());
    EXPECT_EQ(play.HitEvents().back().m_FeverScore, std::numeric_limits<int>::max());
}

TEST(GameLogic, TheGaugeDrainsEveryFixedStepAlsoWhilePausedAndEmptiesAtStop) {
    DrumPlay play;
    LocalConfig::gameDifficulty = 1;
    play.Make(play.Options(FeverChart()));
    play.Start();
    for (int i = 0; i < 10; ++i) {
        play.StepTo(i * 20.0);
        play.Hit(EPad::SD);
    }
    const float full = play.logic->Gauge().m_Power;
    EXPECT_GT(full, 10.0f);

    // 3 units a second is 0.06 a fixed step: 0.0006 of the overlay's fill.
    play.screens.fills.clear();
    play.world.driver.StepFor(0.2, 0.02);
    ASSERT_GE(play.screens.fills.size(), 5u);
    for (size_t i = 1; i < play.screens.fills.size(); ++i) {
        EXPECT_NEAR(play.screens.fills[i - 1] - play.screens.fills[i], 0.0006f, 1e-5f);
    }

    play.run->GamePause(true);
    const float paused = play.logic->Gauge().m_Power;
    play.world.driver.StepFor(1.0, 0.02);
    EXPECT_NEAR(paused - play.logic->Gauge().m_Power, 3.0f, 0.1f);

    play.run->GameStop();
    EXPECT_EQ(play.logic->Gauge().m_ReduceSpeed, PowerGauge::kStoppedSpeed);
    play.world.driver.StepFor(1.0, 0.02);
    EXPECT_EQ(play.logic->Gauge().m_Power, 0.0f);
    EXPECT_EQ(play.screens.fill, 0.0f);
}

TEST(GameLogic, TheGaugeStaysEmptyWithTwoPlayers) {
    DrumPlay play;
    LocalConfig::gameDifficulty = 1;
    auto options = play.Options(FeverChart());
    options.deviceNumber = 2;
    play.Make(options);
    play.Start();
    for (int i = 0; i < 10; ++i) {
        play.StepTo(i * 20.0);
        play.Hit(EPad::SD);
    }
    EXPECT_EQ(play.Player().perfectNum, 10);
    EXPECT_EQ(play.logic->Gauge().m_Power, 0.0f);
}

// Twenty chips over two bars from 2000 ms: eight hi-hats, six snares, six bass drums.
ChartBuilder MixedChart() {
    return ChartBuilder()
        .Bpm(120)
        .Bgm(0)
        .Chips(1, dtx::kHiHat, "01010101")
        .Chips(1, dtx::kSnare, "00010001")
        .Chips(1, dtx::kBassDrum, "01000100")
        .Chips(2, dtx::kHiHat, "01010101")
        .Chips(2, dtx::kSnare, "0001000100010001")
        .Chips(2, dtx::kBassDrum, "01010101");
}

TEST(GameLogic, AutoPlayWithTheTestSwitchGivesAFullComboOfPerfects) {
    // The robot sets only the switch: its runs have no auto play of their own.
    for (const bool runAutoPlay : {true, false}) {
        SCOPED_TRACE(runAutoPlay ? "the run's auto play on" : "the switch alone, as the robot plays");
        GameLogic::isAutoFullCombo = true;
        DrumPlay play;
        auto options = play.Options(MixedChart());
        options.isAutoPlay = runAutoPlay;
        play.Make(options);
        const int chips = static_cast<int>(play.DrumChips().size());
        ASSERT_EQ(chips, 20);
        play.Start();
        ASSERT_TRUE(play.StepUntilStopped(15));

        const PlayerData& p = play.Player();
        EXPECT_EQ(p.perfectNum, chips);
        EXPECT_EQ(p.goodNum + p.missNum, 0);
        EXPECT_EQ(p.combo, chips);
        EXPECT_EQ(p.maxComboNum, chips);
        EXPECT_EQ(p.score, p.fullCredit);
        const auto hits = play.HitEvents();
        ASSERT_EQ(hits.size(), static_cast<size_t>(chips));
        for (const auto& hit : hits) {
            EXPECT_FALSE(hit.m_IsHit);
            EXPECT_EQ(hit.m_Judge, Judge::Perfect);
        }
        EXPECT_EQ(static_cast<int>(play.world.trace.Starting("Sound.PlayDrumPad").size()), chips);
        // The results screen opens, the game server hears nothing.
        EXPECT_TRUE(play.world.trace.Has("SettlementUI.Show"));
        EXPECT_TRUE(play.world.online.settlements.empty());
    }
}

TEST(GameLogic, AutoPlayAloneCountsForNobodyAndAHitHandsThePadBack) {
    DrumPlay play;
    auto options = play.Options(MixedChart());
    options.isAutoPlay = true;
    play.Make(options);
    play.Start();
    play.StepTo(1990);
    play.Hit(EPad::BD);  // the first bass drum by hand: the pad is the player's from now on
    ASSERT_TRUE(play.StepUntilStopped(15));

    const PlayerData& p = play.Player();
    EXPECT_EQ(p.perfectNum, 1);
    EXPECT_EQ(p.missNum, 5);  // the other bass drums, let pass within 5 s of the hit
    // Every hi-hat and snare was played for nobody.
    EXPECT_EQ(static_cast<int>(play.HitEvents().size()), 1 + 8 + 6);
}

TEST(GameLogic, WriteModeRecordsHitsAsPerfectChipsAndCountsNothing) {
    DrumPlay play;
    play.Make(play.Options(OneSnare()));
    play.Start();
    play.StepTo(400.5);
    play.run->OnWriting();
    EXPECT_TRUE(play.run->isWriting);
    EXPECT_TRUE(play.run->isFlip);
    EXPECT_EQ(play.logic->VisibleWindow(), std::make_pair(0.0f, -22.0f));
    EXPECT_TRUE(play.logic->VisibleChips().empty());
    ASSERT_EQ(play.logic->WriteChips().size(), 1u);  // the song's music chip
    EXPECT_EQ(play.logic->WriteChips()[0]->Channel, EChannel::BGM);

    play.Hit(EPad::SD);
    play.world.driver.Step();
    const auto written = play.logic->WriteChips();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1]->Channel, EChannel::Snare);
    EXPECT_EQ(written[1]->noteOnTime_ms, 400);  // the run clock cut to whole ms
    const auto hits = play.HitEvents();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].m_Judge, Judge::Perfect);
    EXPECT_EQ(hits[0].m_Chip, written[1]);
    const auto visible = play.logic->VisibleChips();
    EXPECT_NE(std::find(visible.begin(), visible.end(), written[1]), visible.end());

    // The song's snare passes unseen by the write list and counts nothing either.
    play.StepTo(1000);
    play.Hit(EPad::SD);
    play.StepTo(2500);
    EXPECT_EQ(play.Player().perfectNum + play.Player().goodNum + play.Player().missNum, 0);
    EXPECT_EQ(play.Player().m_HitOffsetCount, 0);
    EXPECT_TRUE(play.Player().m_HitOffset.empty());

    play.run->OnWriting();
    EXPECT_FALSE(play.run->isWriting);
    EXPECT_FALSE(play.run->isFlip);
    EXPECT_EQ(play.logic->VisibleWindow(), std::make_pair(30.0f, -3.5f));
}

// The drum sound of a hit starts after the judgement has released its lock; this one restarts the
// run right there, as the main thread may do while a hit from a MIDI thread is on its way.
class RestartingSound : public runtest::RecordingRunSound {
public:
    using RecordingRunSound::RecordingRunSound;
    void PlayDrumPad(int wavIndex, Kessaro::EChannel channel, bool forceDefault) override {
        RecordingRunSound::PlayDrumPad(wavIndex, channel, forceDefault);
        if (auto restart = std::exchange(onDrum, nullptr)) restart();
    }
    std::function<void()> onDrum;
};

TEST(GameLogic, AHitOfAnEarlierStartNeverReachesTheSceneOfARestart) {
    for (bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "write mode: the hit's recorded chip is gone with the restart"
                             : "play: the hit belongs to the start before");
        DrumPlay play;
        RestartingSound sound{play.world.trace};
        RunServices::Install(&sound);
        play.Make(play.Options(OneSnare()));
        play.Start();
        play.StepTo(990);
        if (writing) play.run->OnWriting();
        play.scene->ClearCalls();

        sound.onDrum = [&] { play.run->GameStart(); };
        play.Hit(EPad::SD);
        EXPECT_EQ(sound.onDrum, nullptr) << "the hit played its sound";
        play.world.driver.Step();
        EXPECT_TRUE(play.HitEvents().empty());
        RunServices::Install(&play.world.sound);
    }
}

TEST(GameLogic, HitsOfOneFrameReachTheSceneInArrivalOrder) {
    DrumPlay play;
    play.Make(play.Options(OneSnare()));
    play.Start();
    play.StepTo(500);  // nothing within reach: each hit is judged None
    play.scene->ClearCalls();
    const std::vector<EPad> pads{EPad::BD, EPad::HH, EPad::SD, EPad::FT, EPad::BD};
    for (EPad pad : pads) play.Hit(pad);
    EXPECT_TRUE(play.HitEvents().empty()) << "the scene hears of hits in the next frame";
    play.world.driver.Step();
    std::vector<EPad> heard;
    for (const HitEvent& h : play.HitEvents()) heard.push_back(h.m_Pad);
    EXPECT_EQ(heard, pads);
}

TEST(GameLogic, AHitWhoseLogicIsGoneBeforeTheNextFrameReachesNothing) {
    DrumPlay play;
    play.Make(play.Options(OneSnare()));
    play.Start();
    play.StepTo(990);
    play.scene->ClearCalls();
    play.Hit(EPad::SD);
    play.run->AddLogic(LogicType::Game, nullptr);
    const std::weak_ptr<GameLogic> gone = play.logic;
    play.logic.reset();
    ASSERT_TRUE(gone.expired());
    play.world.driver.Step();
    EXPECT_TRUE(play.HitEvents().empty());
}

TEST(GameLogic, ARestartReturnsFromWriteModeListAndFlippedWindow) {
    DrumPlay play;
    play.Make(play.Options(OneSnare()));
    play.Start();
    play.run->OnWriting();
    play.Hit(EPad::SD);
    play.run->GameStop();
    play.Start();
    EXPECT_EQ(play.logic->VisibleWindow(), std::make_pair(30.0f, -3.5f));
    EXPECT_EQ(play.logic->WriteChips().size(), 1u);  // the recorded hit is gone
    play.StepTo(1000);
    play.Hit(EPad::SD);
    EXPECT_EQ(play.Player().perfectNum, 0);  // still in write mode: nothing counted
    play.run->OnWriting();
    play.run->GameStop();
    play.Start();
    play.StepTo(1000);
    play.Hit(EPad::SD);
    EXPECT_EQ(play.Player().perfectNum, 1);
}

TEST(GameLogic, WaitForInputStopsPlayUntilEveryChipOfThePositionIsHit) {
    DrumPlay play;
    auto options = play.Options(
        ChartBuilder().Bpm(120).Bgm(0).Chips(0, dtx::kSnare, "0001").Chips(0, dtx::kBassDrum, "0001"));
    options.isWaitUserInput = true;
    options.isAutoPlay = true;  // the wait takes precedence
    play.Make(options);
    play.Start();

    play.StepTo(1060);
    EXPECT_EQ(play.run->GetGameState(), GameState::Playing);
    play.world.driver.Step();
    ASSERT_EQ(play.run->GetGameState(), GameState::Pause);
    EXPECT_EQ(play.logic->WaitingChips().size(), 2u);
    const double frozen = play.run->LastedTime_ms.load();

    play.Hit(EPad::SD);
    play.world.driver.StepFor(0.1);
    EXPECT_EQ(play.run->GetGameState(), GameState::Pause);
    EXPECT_EQ(play.logic->WaitingChips().size(), 1u);
    EXPECT_EQ(play.run->LastedTime_ms.load(), frozen);

    play.Hit(EPad::BD);
    play.world.driver.Step();
    EXPECT_EQ(play.run->GetGameState(), GameState::Playing);
    EXPECT_EQ(play.Player().goodNum, 2);  // 70 ms late on the frozen clock
    EXPECT_EQ(play.Player().missNum, 0);
}

TEST(GameLogic, AHitsWorkLeftInTheQueueOfAnAppThatShutDownIsDropped) {
    std::shared_ptr<GameRun> earlier;
    {
        DrumPlay play;
        auto options = play.Options(ChartBuilder().Bpm(120).Bgm(0).Chips(0, dtx::kSnare, "0001"));
        options.isWaitUserInput = true;
        play.Make(options);
        play.Start();
        play.StepTo(1060);
        play.world.driver.Step();
        ASSERT_EQ(play.run->GetGameState(), GameState::Pause);
        play.Hit(EPad::SD);  // ends the wait: the resume is queued for the next frame, which never comes
        earlier = play.run;
    }
    DrumPlay next;
    next.Make(next.Options(OneSnare()));
    next.Start();
    next.StepTo(990);
    next.Hit(EPad::SD);
    next.world.driver.Step();
    ASSERT_EQ(next.HitEvents().size(), 1u) << "the new app's own hit is shown";
    EXPECT_EQ(earlier->GetGameState(), GameState::Pause);
    EXPECT_EQ(next.run->GetGameState(), GameState::Playing);
}

TEST(GameLogic, AChipListedBeforeOneThatPassesFirstIsStillHandled) {
    // The music chip is moved 300 ms later by the global offset, so the snare listed after it at
    // the same position passes first at scroll setting 12. The music must still start.
    DrumPlay play;
    LocalConfig::bgmOffset = -300;
    auto options = play.Options(ChartBuilder().Bpm(120).Bgm(0).Chips(0, dtx::kSnare, "01"));
    options.scrollSpeed = 12;
    play.Make(options);
    const auto music = std::find_if(play.run->songFile.listChip.begin(), play.run->songFile.listChip.end(),
                                    [](const auto& c) { return c->Channel == EChannel::BGM; });
    ASSERT_NE(music, play.run->songFile.listChip.end());
    ASSERT_EQ((*music)->noteOnTime_ms, 300);
    play.Start();
    ASSERT_LT((*music)->Index, play.DrumChips().at(0)->Index);

    play.StepTo(250);
    EXPECT_EQ(play.Player().missNum, 1);  // the snare has passed
    EXPECT_EQ(play.world.trace.Starting("Sound.PlayBGM ").size(), 0u);
    play.StepTo(310);
    EXPECT_EQ(play.world.trace.Starting("Sound.PlayBGM ").size(), 1u);
    ASSERT_TRUE(play.StepUntilStopped(15));
    EXPECT_EQ(play.Player().missNum, 1);
}

TEST(GameLogic, ReplaysARecordedSongToTheExpectedResults) {
    // Bar 1 (2000 ms on): eight snares 250 ms apart and four bass drums 500 ms apart.
    DrumPlay play;
    play.Make(play.Options(ChartBuilder()
                               .Bpm(120)
                               .Bgm(0)
                               .Chips(1, dtx::kSnare, "0101010101010101")
                               .Chips(1, dtx::kBassDrum, "01010101")));
    play.Start();
    const struct {
        double at;
        EPad pad;
    } hits[] = {
        {2000, EPad::SD}, {2000, EPad::BD},  // Perfect, Perfect
        {2255, EPad::SD},                    // Perfect (+5)
        {2450, EPad::SD},                    // Good (-50)
        {2530, EPad::BD},                    // Perfect (+30); the snare at 2750 is let pass
        {2990, EPad::BD},                    // Perfect (-10)
        {3090, EPad::SD},                    // Miss (+90)
        {3100, EPad::HT},                    // nothing to hit
        {3250, EPad::SD}, {3260, EPad::SD},  // Perfect, then nothing left near
        {3560, EPad::SD},                    // Good (+60); the bass drum at 3500 is let pass
        {3700, EPad::SD},                    // Good (-50)
    };
    for (const auto& h : hits) {
        play.StepTo(h.at);
        play.Hit(h.pad);
    }
    ASSERT_TRUE(play.StepUntilStopped(15));

    const PlayerData& p = play.Player();
    EXPECT_EQ(p.fullCredit, GameRules::CalcFullCredit(12));
    EXPECT_EQ(p.perfectNum, 6);
    EXPECT_EQ(p.goodNum, 3);
    EXPECT_EQ(p.missNum, 3);
    EXPECT_EQ(p.maxComboNum, 5);
    EXPECT_EQ(p.combo, 1);
    EXPECT_EQ(p.score, 100 + 110 + 110 + 55 + 110 + 100 + 100 + 55 + 50);
    EXPECT_EQ(p.feverScore, 0);
    // Ten judged hits and the two chips missed late enter the accuracy; only hits the stability.
    EXPECT_EQ(p.m_HitOffsetCount, 12);
    const std::vector<float> errors{-50, -50, -10, 0, 0, 0, 5, 30, 60, 90};
    ASSERT_EQ(p.m_HitOffset.size(), errors.size());
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_NEAR(p.m_HitOffset[i], errors[i], 1e-4) << i;
    EXPECT_NEAR(p.m_Stable, (1.0f - (40 + 50 + 50 + 50 + 55 + 80 + 110 + 140) / 9.0f / 400.0f) * 100.0f,
                1e-3);
    EXPECT_EQ(play.screens.shownStats.get(), &p);
    EXPECT_EQ(play.HitEvents().size(), std::size(hits));
}

TEST(GameLogic, CountsEveryChipOnceWithHitsFromAnotherThread) {
    // Ten bars at 120 BPM: eight hi-hats, eight snares and four bass drums each, 200 chips.
    ChartBuilder chart;
    chart.Bpm(120).Bgm(0);
    for (int bar = 0; bar < 10; ++bar) {
        chart.Chips(bar, dtx::kHiHat, "0101010101010101")
            .Chips(bar, dtx::kSnare, "0101010101010101")
            .Chips(bar, dtx::kBassDrum, "01010101");
    }
    DrumPlay play;
    LocalConfig::gameDifficulty = 1;  // the gauge is shared too
    play.Make(play.Options(chart));
    const int chips = static_cast<int>(play.DrumChips().size());
    ASSERT_EQ(chips, 200);
    play.Start();

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread drummer([&] {
        std::mt19937 random(7);
        const EPad pads[] = {EPad::HH, EPad::SD, EPad::BD, EPad::HT, EPad::HHO};
        while (!stop.load()) {
            play.Hit(pads[random() % std::size(pads)], 1, EInputDevice::MidiIn);
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        }
    });
    for (int frame = 0; frame < 2000; ++frame) play.world.driver.Step(0.01);
    stop = true;
    drummer.join();
    ASSERT_TRUE(play.StepUntilStopped(15));

    const PlayerData& p = play.Player();
    EXPECT_EQ(p.perfectNum + p.goodNum + p.missNum, chips);
    EXPECT_GT(p.perfectNum + p.goodNum, 0);
    EXPECT_EQ(static_cast<int>(play.HitEvents().size()), sent.load());
}

// A hit planned on the play clock.
struct PlannedHit {
    double at_ms;
    EPad pad;
};

struct PlayedHits {
    PlayerData player;
    int drumChips = 0;
    int usedChips = 0;
    size_t hitEvents = 0;
    int missJudgedHits = 0;  // hits judged Miss, not chips let pass
};

// Plays the hits in order, from a second thread while the main thread runs frames or on the main
// thread between frames. A hit is let go once the frames are within 250 ms of it, and no frame passes
// a hit not yet judged: whichever thread judges it, its chips are in view and none of them has been
// missed yet.
PlayedHits PlayPlannedHits(const ChartBuilder& chart, const std::vector<PlannedHit>& hits,
                           bool fromAnotherThread) {
    constexpr double kLead_ms = 250;
    constexpr double kFrame_ms = runtest::RunDriver::kFrame * 1000;
    DrumPlay play;
    LocalConfig::gameDifficulty = 1;  // the gauge is shared too; without perspective no fever comes
    auto options = play.Options(chart);
    options.is3D = false;
    play.Make(options);
    play.Start();
    // At rate 1 the play clock is the unscaled clock less a constant, exact on these frames.
    const double offset = AppTime::UnscaleTime_ms() - play.run->LastedTime_ms.load();
    const auto hit = [&](const PlannedHit& h) {
        play.Hit(h.pad, 1, EInputDevice::MidiIn, h.at_ms, h.at_ms + offset);
    };
    std::atomic<size_t> judged{0};
    std::thread drummer;
    if (fromAnotherThread) {
        drummer = std::thread([&] {
            for (const PlannedHit& h : hits) {
                while (play.run->LastedTime_ms.load() < h.at_ms - kLead_ms) std::this_thread::yield();
                hit(h);
                judged.fetch_add(1);
            }
        });
    }
    int frames = 0;
    while (play.run->GetGameState() != GameState::Stoped && frames < 100000) {
        size_t next = judged.load();
        if (!fromAnotherThread) {
            for (; next < hits.size() && hits[next].at_ms - kLead_ms <= play.run->LastedTime_ms.load();
                 ++next) {
                hit(hits[next]);
            }
            judged = next;
        }
        if (next < hits.size() && play.run->LastedTime_ms.load() + kFrame_ms > hits[next].at_ms) {
            std::this_thread::yield();  // the drummer's turn
            continue;
        }
        play.world.driver.Step();
        ++frames;
    }
    if (drummer.joinable()) drummer.join();
    EXPECT_EQ(play.run->GetGameState(), GameState::Stoped);

    const auto events = play.HitEvents();
    PlayedHits played{play.Player(), 0, 0, events.size(), 0};
    for (const HitEvent& e : events) {
        if (e.m_Judge == Judge::Miss) ++played.missJudgedHits;
    }
    for (const CChip* chip : play.DrumChips()) {
        ++played.drumChips;
        if (chip->IsUsed) ++played.usedChips;
    }
    return played;
}

TEST(GameLogic, HitsFromAnotherThreadWhileFramesRunCountAsTheSameHitsBetweenFrames) {
    // 120 BPM, 2000 ms a bar, from bar 1 on 19 chips a bar on six lanes, no two of a lane within 250 ms.
    constexpr int kBars = 16;
    ChartBuilder chart;
    chart.Bpm(120).Bgm(0);
    for (int bar = 1; bar <= kBars + 1; ++bar) {
        chart.Chips(bar, dtx::kHiHat, "0101010101010101")
            .Chips(bar, dtx::kSnare, "0001000100010001")
            .Chips(bar, dtx::kBassDrum, "0100010001000100")
            .Chips(bar, dtx::kHighTom, "0001")
            .Chips(bar, dtx::kLowTom, "00000001")
            .Chips(bar, dtx::kFloorTom, "01000000");
    }
    // Every chip of bars 1 to kBars gets its own hit at most 100 ms off, some a second hit on the
    // same pad, some a hit on the empty cymbal pad; the last bar is let pass. A hit at most 100 ms off
    // can take no chip of its lane but its own, so no chip is missed before the last hit and what a
    // hit counts depends only on the hits before it.
    std::vector<PlannedHit> hits;
    int letPass = 0;
    {
        DrumPlay layout;
        layout.Make(layout.Options(chart));
        std::mt19937 random(11);
        for (const CChip* chip : layout.DrumChips()) {
            if (chip->BarNumber > kBars) {
                ++letPass;
                continue;
            }
            const EPad pad = EnumConverter::EPadFromChannel(chip->Channel);
            const double at = chip->noteOnTime_ms + static_cast<int>(random() % 201) - 100;
            hits.push_back({at, pad});
            if (random() % 4 == 0) hits.push_back({at + 1 + random() % 20, pad});
            if (random() % 4 == 0) hits.push_back({at + static_cast<int>(random() % 41) - 20, EPad::CY});
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const PlannedHit& a, const PlannedHit& b) { return a.at_ms < b.at_ms; });
    ASSERT_GT(letPass, 0);

    const PlayedHits between = PlayPlannedHits(chart, hits, false);
    ASSERT_EQ(between.drumChips, (kBars + 1) * 19);
    EXPECT_EQ(between.player.missNum, letPass + between.missJudgedHits) << "a chip was missed among the hits";
    EXPECT_EQ(between.player.perfectNum + between.player.goodNum + between.missJudgedHits,
              between.drumChips - letPass);

    const PlayedHits threaded = PlayPlannedHits(chart, hits, true);
    // Every chip judged exactly once.
    const PlayerData& p = threaded.player;
    EXPECT_EQ(p.perfectNum + p.goodNum + p.missNum, threaded.drumChips);
    EXPECT_EQ(threaded.usedChips, threaded.drumChips);
    std::vector<int> taken = p.HitChipList();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a chip was taken twice";
    EXPECT_EQ(threaded.hitEvents, hits.size());
    // And the totals of the hits judged between frames.
    const PlayerData& q = between.player;
    EXPECT_EQ(p.perfectNum, q.perfectNum);
    EXPECT_EQ(p.goodNum, q.goodNum);
    EXPECT_EQ(p.missNum, q.missNum);
    EXPECT_EQ(p.combo, q.combo);
    EXPECT_EQ(p.maxComboNum, q.maxComboNum);
    EXPECT_EQ(p.score, q.score);
    EXPECT_EQ(p.feverScore, q.feverScore);
    EXPECT_EQ(p.m_HitOffsetCount, q.m_HitOffsetCount);
    EXPECT_EQ(p.m_HitOffsetSum, q.m_HitOffsetSum);
    EXPECT_EQ(p.m_Accurate, q.m_Accurate);
    EXPECT_EQ(p.m_Stable, q.m_Stable);
    EXPECT_EQ(p.m_HitOffset, q.m_HitOffset);
    EXPECT_EQ(p.HitChipList(), q.HitChipList());
    EXPECT_EQ(threaded.missJudgedHits, between.missJudgedHits);
}

}  // namespace
