// The program's game-server client against the real local server, both in this process on
// loopback: the login and the rules it brings, the update check, song starts and their refusals,
// results read back from the server's database, the heartbeat on the fake clock, and the automatic
// reconnection after a server restart. The client's main thread is stepped here; waits are bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "core/AppServices.h"
#include "core/Language.h"
#include "core/PlatformInterface.h"
#include "engine/io/AtomicFile.h"
#include "net/Network.h"
#include "net/UserData.h"
#include "server/ServerDatabase.h"
#include "server/ServerFixture.h"
#include "support/NetworkClientRig.h"

namespace servertest {
namespace {

using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// The rig's charts hold "abc", whose MD5 is the RFC 1321 example.
constexpr const char* kMd5Abc = "900150983CD24FB0D6963F7D28E17F72";
constexpr const char* kIdleDrop = "dropped: no whole frame within the idle time";

class ClientServerTest : public ServerFixture, protected testsupport::NetworkClientRig {
protected:
    ClientServerTest() : NetworkClientRig(kKey) {}

    void LogIn() { LoginAndConfigure(m_Server->Port()); }

    // A start of the demo package's first song; "abc" unless other chart bytes are given.
    StartGameRequest ThunderStart(const std::string& chartBytes = "abc") {
        StartGameRequest start = Song("thunder.dtx");
        testsupport::WriteFile(start.song->dtxFullPath, chartBytes);
        start.song->curFolder = "rock/thunder";
        start.song->title = "Thunder";
        return start;
    }

    // Sends the start and waits for the server's answer to be handled.
    void StartAndWait(StartGameRequest start) {
        Network::m_CurrentSong.reset();
        const size_t entered = hooks.entered.size();
        Network::StartGame(std::move(start));
        ASSERT_TRUE(Network::m_CurrentSong.has_value());
        ASSERT_TRUE(PumpUntil([&] { return hooks.entered.size() > entered || !Network::m_CurrentSong; }));
    }

    // Steps the fake clock over 30 s of silence: nothing at 29.9 s, the heartbeat just after.
    void HeartbeatAfterSilence() {
        const double last = Network::m_HeartBeatTimer;
        Frame(last + Network::heartbeatSeconds - 0.1 - app.Runtime().RealtimeSinceStartup());
        ASSERT_EQ(Network::m_HeartBeatTimer, last) << "not due before 30 s";
        Frame(0.2);
        ASSERT_GT(Network::m_HeartBeatTimer, last) << "due after 30 s";
    }
};

TEST_F(ClientServerTest, LoginBringsTheAccountAndTheServersRules) {
    StartServer([](ServerSettings& s) {
        s.gameConfig["Judge"] = {{"Perfect", 33}, {"Good", 66}, {"Miss", 120}};
        s.vsPort = 18082;
    });
    hooks.vsServerChoice = 1;
    LogIn();

    EXPECT_TRUE(Network::m_LoginWorkflowIsDone);
    ASSERT_EQ(hooks.gameRules.size(), 1u);
    EXPECT_EQ(hooks.gameRules[0]["Judge"], json::parse(R"({"Perfect":33,"Good":66,"Miss":120})"));
    EXPECT_EQ(hooks.gameRules[0], json::parse(m_Server->Settings().gameConfig.dump()));
    EXPECT_EQ(hooks.vsServers, (std::vector<std::pair<std::string, int>>{{"127.0.0.1", 18082}}));

    // The account the server made for this device, as the client holds it.
    ASSERT_GT(UserData::userID, 0);
    ServerDatabase db(DatabasePath());
    EXPECT_EQ(db.Rows("SELECT uuid, exp, level, upgrad_exp FROM accounts WHERE uid = ?1", UserData::userID),
              (Rows{{PlatformInterface::GetMacFromHardware(), "0", "1", "100"}}));
    EXPECT_EQ(UserData::token.size(), 32u);
    EXPECT_EQ(UserData::level, 1);
    EXPECT_EQ(UserData::upgradExp, 100);
    EXPECT_FALSE(UserData::versionToReview);
    EXPECT_FALSE(UserData::isVerifyCode);
    EXPECT_EQ(hooks.verifyShows, 0);
    EXPECT_EQ(prefs().GetInt("userId"), UserData::userID);
    EXPECT_FALSE(prefs().HasKey("token"));

    // The package tree pushed after the login.
    EXPECT_EQ(hooks.songIds,
              (std::vector<std::pair<std::string, int>>{{"rock/thunder", 701}, {"rock/rain", 702}}));

    // The update check was answered with the client's own version: no update, forced or not.
    EXPECT_FALSE(Network::m_ForceExit);
    EXPECT_EQ(UserData::clientConfig["minVer"], Network::VersionText());
    EXPECT_EQ(UserData::clientConfig["maxVer"], Network::VersionText());
    EXPECT_TRUE(UpdateRequests().empty());
    EXPECT_FALSE(UserData::verUpdateFlag);
    EXPECT_TRUE(screens().dialogs.empty());

    for (const auto& line : app.LogCapture().Lines()) {
        EXPECT_EQ(line.text.find(UserData::token), std::string::npos) << line.text;
    }
}

TEST_F(ClientServerTest, SongStartsAreAcceptedOrRefused) {
    // The song is marked expired in the server's settings file, in lower case as a person may write it.
    json file = ServerSettings::Defaults(kKey).ToJson();
    file["songPackages"] = DemoPackages();
    file["expiredSongs"]["md5"] = {"900150983cd24fb0d6963f7d28e17f72"};
    ASSERT_TRUE(engine::WriteFileAtomic(m_Dir / ServerSettings::fileName, file.dump(2), 0600).ok);
    std::string error;
    auto settings = ServerSettings::LoadOrCreate(m_Dir.Path(), m_Dir / "none.json", error);
    ASSERT_TRUE(settings) << error;
    StartServerWith(std::move(*settings));
    LogIn();
    const std::string liveToken = UserData::token;

    struct Case {
        std::function<void()> before;
        std::string chart;
        bool entered;
        bool redownload;
        const char* dialogTitle;  // nullptr: none
        const char* why;
    };
    const Case cases[] = {
        {{}, "fresh chart", true, false, nullptr, "a live token and a current song"},
        {{}, "abc", false, true, nullptr, "the expired song: its package is offered again"},
        {[] { UserData::token = std::string(32, 'f'); }, "fresh chart", false, false, "TokenInvalidTitle",
         "a token the server never issued"},
        {[&] {
             UserData::token = liveToken;
             Network::Logout();
         },
         "fresh chart", false, false, "TokenInvalidTitle", "the server forgot the token at the logout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        screens().dialogs.clear();
        hooks.redownloads.clear();
        const size_t entered = hooks.entered.size();
        if (c.before) c.before();
        StartAndWait(ThunderStart(c.chart));
        EXPECT_EQ(hooks.entered.size() > entered, c.entered);
        EXPECT_EQ(Network::m_CurrentSong.has_value(), c.entered) << "a refusal clears the pending start";
        ASSERT_EQ(hooks.redownloads.size(), c.redownload ? 1u : 0u);
        if (c.redownload) {
            EXPECT_EQ(hooks.redownloads[0],
                      std::make_tuple(Language::Get("SongHasExpired"), std::string("rock"), false));
        }
        if (c.dialogTitle) {
            ASSERT_EQ(screens().dialogs.size(), 1u);
            ExpectDialog(0, c.dialogTitle, Language::Get("TokenInvalidDesc"));
        } else {
            EXPECT_TRUE(screens().dialogs.empty());
        }
    }
    ASSERT_FALSE(hooks.entered.empty());
    const std::string md5 = hooks.entered[0].song->md5;
    EXPECT_EQ(md5.size(), 32u);
    EXPECT_NE(md5, kMd5Abc);
    EXPECT_TRUE(UpdateRequests().empty()) << "the accepted start's update check reuses the answer";
}

TEST_F(ClientServerTest, SettlementUpdatesTheAccountAndTheRankRows) {
    StartServer();
    LogIn();
    const int uid = UserData::userID;
    const std::string token = UserData::token;
    StartAndWait(ThunderStart());
    ASSERT_EQ(hooks.entered.size(), 1u);

    SettlementReport report;
    report.md5 = hooks.entered[0].song->md5;
    report.dlevel = "4.50";
    report.title = "Thunder";
    report.dtxLabel = "EXTREME";
    report.fullCredit = 1000;
    report.score = 950;
    report.feverScore = 120;
    report.maxComboNum = 300;
    report.perfectNum = 280;
    report.goodNum = 15;
    report.missNum = 5;
    report.accurate = 97.4f;
    report.stable = 88.5f;
    report.touchMode = true;
    report.deviceName = "Test Kit";
    Network::Settlement(report, 123.5f, false);
    ASSERT_TRUE(PumpUntil([&] { return hooks.settledSongs.size() == 1; }));
    EXPECT_EQ(hooks.settledSongs[0], 701) << "the song id learnt from the start's folder";
    EXPECT_EQ(UserData::userID, uid);
    EXPECT_EQ(UserData::token, token);
    EXPECT_EQ(UserData::exp, 60) << "95 % is SS";
    EXPECT_EQ(UserData::playerRecord.SS, 1);
    EXPECT_EQ(UserData::playerRecord.Acc, 97);
    EXPECT_EQ(UserData::playerRecord.Sta, 89);

    // An assisted run is stored as a result only.
    report.score = 1000;
    Network::Settlement(report, 60.0f, true);
    ASSERT_TRUE(PumpUntil([&] { return hooks.settledSongs.size() == 2; }));
    EXPECT_EQ(UserData::exp, 60);

    ServerDatabase db(DatabasePath());
    EXPECT_EQ(db.Rows("SELECT exp, level, upgrad_exp FROM accounts WHERE uid = ?1", uid),
              (Rows{{"60", "1", "100"}}));
    EXPECT_EQ(db.Rows("SELECT md5, song_id, title, dtx_label, score, grade, accurate, stable "
                      "FROM song_ranks WHERE uid = ?1",
                      uid),
              (Rows{{report.md5, "701", "Thunder", "EXTREME", "950", "SS", "97", "89"}}));
    EXPECT_EQ(
        db.Rows("SELECT song_id, dlevel, full_credit, score, fever_score, max_combo, perfect, good, miss, "
                "game_time, touch_mode, is_cheat, device_name FROM results WHERE uid = ?1 ORDER BY id",
                uid),
        (Rows{
            {"701", "4.50", "1000", "950", "120", "300", "280", "15", "5", "123.5", "1", "0", "Test Kit"},
            {"701", "4.50", "1000", "1000", "120", "300", "280", "15", "5", "60.0", "1", "1", "Test Kit"}}));
}

TEST_F(ClientServerTest, HeartbeatAfterThirtySecondsOfSilenceReachesTheServer) {
    // The server drops a connection that is quiet this long; only heartbeats can keep it.
    StartServer([](ServerSettings& s) { s.idleTimeoutSeconds = 0.5; });
    LogIn();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < until) {
        HeartbeatAfterSilence();
        Settle(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(Logged(kIdleDrop));
    EXPECT_EQ(m_Server->ClientCount(), 1);
    const int refreshes = hooks.playerInfoRefreshes;
    Network::GetUserData();
    ASSERT_TRUE(PumpUntil([&] { return hooks.playerInfoRefreshes > refreshes; }, 0));

    // Without them the same connection goes.
    EXPECT_TRUE(PumpUntil([&] { return Logged(kIdleDrop); }, 0));
}

TEST_F(ClientServerTest, ReconnectsAndLogsInAgainAfterTheServerRestarts) {
    StartServer();
    LogIn();
    const int uid = UserData::userID;
    const std::string firstToken = UserData::token;
    RestartServer();

    // The next heartbeat finds the connection gone; half a second later the client connects again.
    ASSERT_TRUE(PumpUntil([] { return Network::autoReconnect; }, Network::heartbeatSeconds));
    ASSERT_TRUE(PumpUntil([&] {
        return !Network::autoReconnect && !Network::flagReconnect && !UserData::token.empty() &&
               UserData::token != firstToken;
    }));
    EXPECT_EQ(UserData::userID, uid) << "the same account, kept in the server's database";
    EXPECT_FALSE(Network::m_LoginWorkflowIsDone) << "a reconnection only logs in again";
    EXPECT_EQ(hooks.gameRules.size(), 1u);
    EXPECT_TRUE(screens().dialogs.empty());

    // The new token works on the restarted server.
    const int refreshes = hooks.playerInfoRefreshes;
    Network::GetUserData();
    ASSERT_TRUE(PumpUntil([&] { return hooks.playerInfoRefreshes > refreshes; }));
    EXPECT_EQ(m_Server->ClientCount(), 1);
}

TEST_F(ClientServerTest, ANumberBoundOnAnotherDeviceNeedsTheCodeFromTheServersLog) {
    StartServer();
    auto owner = NewClient();
    const json account = Login(*owner, "another-device", "13800001111");
    prefs().SetString("mobile", "13800001111");
    LogIn();
    EXPECT_TRUE(UserData::isVerifyCode);
    EXPECT_EQ(hooks.verifyShows, 1);
    EXPECT_EQ(UserData::userID, account["uid"]);
    EXPECT_NE(UserData::token, account["token"]);

    // The local server has no SMS gateway: the code is in its log.
    Network::RequestVerifyCode();
    std::optional<int> code;
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& line : app.LogCapture().Lines()) {
            const std::string head = "server: verification code ";
            if (line.text.rfind(head, 0) == 0) code = std::stoi(line.text.substr(head.size(), 6));
        }
        return code.has_value();
    }));
    Network::RequestVerify(*code);
    ASSERT_TRUE(PumpUntil([&] { return hooks.verifyHides == 1; }));
    EXPECT_FALSE(UserData::isVerifyCode);
    EXPECT_TRUE(screens().dialogs.empty());

    // Now the account is this device's too: its song starts are accepted.
    StartAndWait(ThunderStart());
    EXPECT_EQ(hooks.entered.size(), 1u);
}

}  // namespace
}  // namespace servertest
