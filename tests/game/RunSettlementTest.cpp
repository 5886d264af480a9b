// The end of a drum run: what goes to the game server, the versus server and the results screen,
// and the results screen's restart and back actions.
#include <gtest/gtest.h>

#include "game/GameLogic.h"
#include "game/PlayerData.h"
#include "game/RunFakes.h"
#include "game/RunSettlement.h"

using runtest::ChartBuilder;
using runtest::RunWorld;
namespace dtx = runtest::dtx;

namespace {

GameRunConfig Options(RunWorld& world) {
    ChartBuilder chart;
    chart.Bpm(120).Bgm(1).Chips(1, dtx::kSnare, "01");
    return world.Options(chart);
}

// A run with the drum logic, started, with its end reached after `seconds`.
std::shared_ptr<GameRun> EndedRun(RunWorld& world, GameRunConfig options, double seconds = 2) {
    // MakeRun leaves the run initialised but without a scene, so the scene is made here, before
    // GameStart. The options come by value, which lets a test change its own copy first.
    auto run = world.MakeRun(options);
    GameRun::m_GameScene = GameRun::CreateGameScene(3, *run, options);
    run->GameStart();
    world.driver.StepFor(seconds);
    run->GameStop();
    // Overwritten after the stop, so that the reported play time is exact and does not depend on
    // frame steps: 2.5 s gives 2500 ms, and the payload must say 2.5.
    run->TotalGameTime_ms = seconds * 1000;
    return run;
}

}  // namespace

TEST(RunSettlement, SoloRunReportsTheCurrentPlayerAndOpensTheResults) {
    RunWorld world;
    auto options = Options(world);
    options.deviceNumber = 2;
    auto run = EndedRun(world, options, 2.5);
    // Two devices are set up and the second is made current, so a settlement that took the first
    // player's data would fail the checks below.
    GameRun::m_CurrentDeviceID = 1;
    run->GetPlayerData(1)->score = 321;
    run->isCheat = true;
    // Drops the calls of the start and stop, so the list compared at the end holds the
    // settlement's alone.
    world.trace.Clear();

    RunSettlement::Settle(*run, false);
    ASSERT_EQ(world.online.settlements.size(), 1u);
    const auto& payload = world.online.settlements[0];
    EXPECT_EQ(payload.song.dtxFullPath, run->songInfo.dtxFullPath);
    EXPECT_EQ(payload.stats, run->GetPlayerData(1)) << "only the current player is reported";
    EXPECT_EQ(payload.stats->score, 321);
    EXPECT_FLOAT_EQ(payload.playTime_s, 2.5f);
    EXPECT_TRUE(payload.isCheat);
    EXPECT_EQ(world.screens.shownStats, run->GetPlayerData(1));
    // The whole list is compared, so the order counts, and so would any extra call such as a
    // versus message.
    EXPECT_EQ(world.trace.Calls(),
              (std::vector<std::string>{"Network.Settlement", "SettlementUI.Show", "AutoRobot.Settlement"}));
}

TEST(RunSettlement, TestSwitchSkipsTheServerButShowsTheResults) {
    RunWorld world;
    auto run = EndedRun(world, Options(world));
    world.trace.Clear();
    // The second argument is the test switch; the run itself is the same as in a normal
    // settlement.
    RunSettlement::Settle(*run, true);
    EXPECT_TRUE(world.online.settlements.empty());
    EXPECT_EQ(world.trace.Calls(), (std::vector<std::string>{"SettlementUI.Show", "AutoRobot.Settlement"}));
}

TEST(RunSettlement, VersusRunSendsOnlyTheVersusMessage) {
    RunWorld world;
    auto options = Options(world);
    options.isPK = true;
    auto run = EndedRun(world, options);
    auto stats = run->CurrentPlayerData();
    stats->score = 900;
    stats->combo = 3;
    stats->perfectNum = 7;
    stats->goodNum = 2;
    stats->missNum = 1;
    stats->maxComboNum = 8;
    world.trace.Clear();
    RunSettlement::Settle(*run, false);
    // The results screen stays closed too: neither the game server nor the screen is called.
    EXPECT_EQ(world.trace.Calls(), (std::vector<std::string>{"VS.Settlement"}));
    ASSERT_EQ(world.online.vsSettlements.size(), 1u);
    // The text is compared, not the parsed values. ordered_json keeps insertion order, so the
    // order of the keys is checked as well.
    EXPECT_EQ(world.online.vsSettlements[0].dump(),
              R"({"score":900,"combo":3,"perfect":7,"good":2,"miss":1,"maxcombo":8})");
}

TEST(RunSettlement, RestartGivesFreshStatisticsAndStaysAssistedAfterASlowSpeed) {
    RunWorld world;
    auto run = EndedRun(world, Options(world));
    // The speed is back to 1 before the settlement, so the assisted mark has to outlast the slow
    // stretch, and then the restart too.
    run->SetGameSpeed(0.8f);
    run->SetGameSpeed(1.0f);
    RunSettlement::Settle(*run, false);
    // Holding this pointer keeps the old statistics alive, so the restart can't get a new object
    // at the same address and the comparison below means something.
    const auto shown = world.screens.shownStats;
    shown->score = 55;
    ASSERT_TRUE(world.screens.restart);
    world.screens.restart();
    EXPECT_TRUE(world.trace.Has("SettlementUI.Hide"));
    EXPECT_EQ(run->GetGameState(), GameState::Playing);
    EXPECT_NE(run->CurrentPlayerData(), shown) << "the shown statistics stay as they were";
    EXPECT_EQ(shown->score, 55);
    // A second round on the same run: its settlement is the one at index 1, and it must still be
    // marked.
    run->GameStop();
    RunSettlement::Settle(*run, false);
    ASSERT_EQ(world.online.settlements.size(), 2u);
    EXPECT_TRUE(world.online.settlements[1].isCheat);
}

TEST(RunSettlement, BackLeavesThePhotobombRoomThenTheSong) {
    for (bool room : {true, false}) {
        SCOPED_TRACE(room ? "photobomb room" : "no room");
        RunWorld world;
        world.online.holdsPhotobombRoom = room;
        auto run = EndedRun(world, Options(world));
        RunSettlement::Settle(*run, false);
        world.trace.Clear();
        world.screens.back();
        std::vector<std::string> seen;
        // Leaving the song makes other calls as well. Keeping these five names checks their order
        // without tying the test to the rest.
        for (const auto& call : world.trace.Calls()) {
            if (call == "VS.LeaveRoom 0" || call == "SettlementUI.Hide" ||
                call == "Sound.HandleMusicByExit" || call == "PlayCtrlUI.Hide" || call == "HomeUI.Show") {
                seen.push_back(call);
            }
        }
        std::vector<std::string> expected{"SettlementUI.Hide", "Sound.HandleMusicByExit", "PlayCtrlUI.Hide",
                                          "HomeUI.Show"};
        // The room is left before anything else, while the results are still up.
        if (room) expected.insert(expected.begin(), "VS.LeaveRoom 0");
        EXPECT_EQ(seen, expected) << "HandleMusicByExit: the song was left";
    }
}

TEST(RunSettlement, ActionsOfARunThatHasGoneDoNothing) {
    RunWorld world;
    auto run = EndedRun(world, Options(world));
    RunSettlement::Settle(*run, false);
    // Both the static and the local pointer are let go, as either would keep the run alive. The
    // screens fake still holds the two actions.
    GameRun::m_Run->Destroy();
    GameRun::m_Run.reset();
    GameRun::m_GameScene = nullptr;
    run.reset();
    world.trace.Clear();
    // The actions are still callable functions here; they must find the run gone and return
    // without a call to the fakes.
    world.screens.restart();
    world.screens.back();
    EXPECT_TRUE(world.trace.Calls().empty());
}
