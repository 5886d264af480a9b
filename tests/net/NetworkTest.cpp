// The game-server client against a fake server on loopback: the login sequence, the update check,
// song starts and their refusals, the results report, the heartbeat on the fake clock, the automatic
// reconnection, error reports and the package tree's checks. The main thread is stepped here while
// the socket threads run; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Language.h"
#include "core/PlatformInterface.h"
#include "net/GameServerFake.h"
#include "net/Network.h"
#include "net/PackageTree.h"
#include "net/UserData.h"
#include "support/NetworkClientRig.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;
constexpr const char* kKey = "TestKey-16-bytes";
constexpr const char* kToken = "tok-7f3a9c51e2";
constexpr const char* kMobile = "13800001111";

// The account fields come in mixed types: "uid" is digit text and "record" is JSON packed into a
// string, itself mixing numbers and digit text. Tests pass different `exp` values to tell which
// reply was taken.
std::string Account(int exp = 1200, const std::string& record =
                                        R"({"SS":1,"S":"2","A":3,"B":4,"C":5,"accurate":96,"stable":"88"})") {
    return ordered_json{{"uid", "1024"}, {"token", kToken}, {"mobile", kMobile}, {"nickname", "鼓手"},
                        {"exp", exp},    {"level", 3},      {"upgradExp", 2000}, {"record", record}}
        .dump();
}

// `review` and `verify` are pasted in as raw JSON, so the caller picks the type: "\"FALSE\""
// becomes a text and "false" a boolean. The two notices also give "msgType" once as text and once
// as a number.
std::string LoginOk(const std::string& review = "\"FALSE\"", const std::string& verify = "false") {
    return R"({"func":"Login","status":"ok","result":)" + Account() + R"(,"versionToReview":)" + review +
           R"(,"isVerifyCode":)" + verify +
           R"(,"maxVer":"0.1.0","promptList":[{"title":"Hello","message":"First","msgType":"1"},)"
           R"({"title":"Again","message":"Second","msgType":2}]})";
}

// "port" is digit text here, while the client must hand on the number 8082.
const char* kGameConfig =
    R"({"func":"GetGameConfig","status":"ok","result":{"Judge":{"Perfect":40,"Good":80,"Miss":150}},)"
    R"("vsServer":{"address":"10.0.0.5","port":"8082"}})";

// "clientConfig" stands at the top level with no "status" or "result" beside it, unlike the login
// and game configuration replies.
std::string CheckUpdateReply(const std::string& minVer, const std::string& maxVer) {
    return ordered_json{{"func", "CheckUpdate"},
                        {"clientConfig",
                         {{"minVer", minVer},
                          {"maxVer", maxVer},
                          {"updateContent", "Fixes"},
                          {"updatePackageUrl", "https://chipfall.invalid/get"}}}}
        .dump();
}

// ordered_json keeps the order of insertion, so comparing the keys as a list checks the field
// order as well as the names. Comparing whole ordered_json objects does the same in the request
// checks below.
std::vector<std::string> Keys(const ordered_json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

// Leading zeros stay: 0.1.0 becomes the text "010", which is what requests carry.
// Network::VersionNumber reads the same version as 10.
std::string AppVersionWithoutDots() {
    std::string v = CHIPFALL_VERSION;
    std::erase(v, '.');
    return v;
}

// The base rig is built before `server` and torn down after it. The default replies are set in the
// constructor, before a test connects; a later SetReplies replaces the whole list for that name.
// Requests with no entry here, such as "Heartbeat", are recorded and left unanswered.
class NetworkTest : public ::testing::Test, protected testsupport::NetworkClientRig {
protected:
    NetworkTest() : NetworkClientRig(kKey) {
        server.SetReplies("Login", {LoginOk()});
        server.SetReplies("GetGameConfig", {kGameConfig});
        server.SetReplies("CheckUpdate", {CheckUpdateReply("0.0.1", "0.1.0")});
        server.SetReplies("StartGame", {R"({"func":"StartGame","status":"ok"})"});
        server.SetReplies("FeedbackError", {R"({"func":"FeedbackError","status":"ok"})"});
        server.SetReplies("Settlement", {R"({"func":"Settlement","status":"ok","result":)" + Account(1500) +
                                         R"(,"songID":"7"})"});
    }

    using NetworkClientRig::CreateNetwork;
    using NetworkClientRig::LoginAndConfigure;
    // These short forms would hide the base versions that take a port; the using-declarations
    // above keep both callable, which the failed connection test needs.
    void CreateNetwork() { CreateNetwork(server.Port()); }
    void LoginAndConfigure() { LoginAndConfigure(server.Port()); }
    // A pushed marker handled after everything sent before it.
    void WaitForMarker() {
        // Log lines from before the push are skipped, so an earlier marker or a real error report
        // cannot end the wait. The fake's thread writes the replies to a request before it sends
        // pushes, so once a request is counted, its replies are ahead of the marker. A timeout
        // ends this helper alone and the test continues.
        const size_t before = app.LogCapture().Lines().size();
        server.Push(R"({"func":"FeedbackError","status":"ok"})");
        ASSERT_TRUE(PumpUntil([&] {
            const auto lines = app.LogCapture().Lines();
            for (size_t i = before; i < lines.size(); ++i) {
                if (lines[i].text == "Error feedback complete.") return true;
            }
            return false;
        }));
    }

    testsupport::GameServerFake server{kKey};
};

}  // namespace

TEST_F(NetworkTest, LoginThenGameConfigurationCompletesTheSequence) {
    prefs().SetString("mobile", kMobile);
    // Leftover state: the login has to remove this stored token, while the one it receives is kept
    // in memory.
    prefs().SetString("token", "left by an older build");
    hooks.vsServerChoice = 1;
    LoginAndConfigure();

    const auto logins = server.Requests("Login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(Keys(logins[0]), (std::vector<std::string>{"func", "product", "version", "platform", "UUID",
                                                         "mobile", "channel", "appID", "language"}));
    EXPECT_EQ(logins[0]["version"], AppVersionWithoutDots());
    EXPECT_EQ(logins[0]["platform"], "ANDROID");
    EXPECT_EQ(logins[0]["UUID"], PlatformInterface::GetMacFromHardware());
    EXPECT_EQ(logins[0]["UUID"].get<std::string>().find("aabbccddeeff"), std::string::npos)
        << "the card's address never leaves the machine";
    EXPECT_EQ(logins[0]["mobile"], kMobile) << "the stored number logs the device in again";
    EXPECT_EQ(logins[0]["channel"], "Ch_Normal");
    EXPECT_EQ(logins[0]["language"], "cn");

    const auto configs = server.Requests("GetGameConfig");
    ASSERT_EQ(configs.size(), 1u);
    // The numeric user id comes from the login's "uid" text "1024", so this also shows that the
    // login reply was taken before the configuration was requested.
    EXPECT_EQ(configs[0], (ordered_json{{"func", "GetGameConfig"}, {"userId", 1024}, {"token", kToken}}));
    ASSERT_EQ(hooks.gameRules.size(), 1u);
    EXPECT_EQ(hooks.gameRules[0], json::parse(R"({"Judge":{"Perfect":40,"Good":80,"Miss":150}})"));
    EXPECT_EQ(hooks.vsServers, (std::vector<std::pair<std::string, int>>{{"10.0.0.5", 8082}}));

    const auto checks = server.Requests("CheckUpdate");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], (ordered_json{{"func", "CheckUpdate"},
                                       {"platform", "ANDROID"},
                                       {"version", AppVersionWithoutDots()},
                                       {"appID", Network::appID}}));
    EXPECT_EQ(UserData::clientConfig["maxVer"], "0.1.0");
    EXPECT_TRUE(UpdateRequests().empty()) << "the current version needs no update";

    EXPECT_EQ(UserData::userID, 1024);
    EXPECT_EQ(UserData::token, kToken);
    EXPECT_EQ(UserData::nickname, "鼓手");
    EXPECT_FALSE(UserData::versionToReview) << "the text \"FALSE\" reads as false";
    EXPECT_FALSE(UserData::isVerifyCode);
    EXPECT_EQ(UserData::maxVer, "0.1.0");
    EXPECT_EQ(UserData::playerRecord.S, 2);
    EXPECT_EQ(hooks.verifyShows, 0);
    EXPECT_TRUE(hooks.genres.empty());
    EXPECT_GE(hooks.topNavRefreshes, 1);
    EXPECT_GE(hooks.playerInfoRefreshes, 1);

    EXPECT_EQ(prefs().GetString("UUID"), logins[0]["UUID"]);
    EXPECT_EQ(prefs().GetInt("userId"), 1024);
    EXPECT_EQ(prefs().GetString("mobile"), kMobile);
    EXPECT_FALSE(prefs().HasKey("token")) << "the token lives for the session only";

    // The notices go out one after another, 0.5 s apart.
    ASSERT_TRUE(PumpUntil([&] { return screens().tips.size() == 2; }));
    EXPECT_EQ(screens().tips[0].title, "Hello");
    EXPECT_EQ(screens().tips[1].content, "Second");
    EXPECT_TRUE(UserData::promptList.empty());

    // By now the whole sequence, including the notices, has been logged, so the scan covers it.
    // The user id may appear in the log and is even expected there; the token and the phone number
    // may not.
    for (const auto& line : app.LogCapture().Lines()) {
        EXPECT_EQ(line.text.find(kToken), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(kMobile), std::string::npos) << line.text;
    }
    EXPECT_TRUE(Logged("(1024)"));
}

TEST_F(NetworkTest, LoginReplyFlagsAndChannelsDecideWhatFollows) {
    struct Case {
        const char* channel;
        const char* review;
        const char* verify;
        bool notices, verifyScreen, reviewGenre;
        const char* why;
    };
    const Case cases[] = {
        {"Ch_Normal", "false", "\"True\"", true, true, false, "a flag text in any case counts"},
        {"Ch_OEM", "true", "false", false, false, true, "this channel keeps no notices; review picks 教材"},
        {"Ch_Ruvida", "false", "false", false, false, false, "neither does this one"},
    };
    LoginAndConfigure();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The notices of the previous login go out with pauses between them. Waiting for the queue
        // to empty keeps a late one from being counted for this case.
        ASSERT_TRUE(PumpUntil([&] { return UserData::promptList.empty(); }));
        UserData::channel = c.channel;
        server.SetReplies("Login", {LoginOk(c.review, c.verify)});
        // The hooks and the fake keep their totals across the cases, so a case is judged by what
        // was added since these counts were taken.
        const int configs = server.Count("GetGameConfig");
        const size_t tips = screens().tips.size();
        const int verifies = hooks.verifyShows;
        const size_t genres = hooks.genres.size();
        Network::Login("");
        // The finished flag may still be set from the login before, so the wait also needs a new
        // configuration request.
        ASSERT_TRUE(PumpUntil(
            [&] { return Network::m_LoginWorkflowIsDone && server.Count("GetGameConfig") > configs; }));
        // Gives an unwanted notice, screen or genre change time to show up before its absence is
        // checked.
        Settle();
        EXPECT_EQ(server.Requests("Login").back()["channel"], c.channel);
        EXPECT_EQ(screens().tips.size() > tips, c.notices);
        EXPECT_EQ(hooks.verifyShows > verifies, c.verifyScreen);
        EXPECT_EQ(hooks.genres.size() > genres, c.reviewGenre);
        if (c.reviewGenre) {
            EXPECT_EQ(hooks.genres.back(), "教材");
        }
    }
}

TEST_F(NetworkTest, RefusedLoginOffersARetry) {
    server.SetReplies("Login",
                      {R"({"func":"Login","status":"err","result":{"message":"device is banned"}})"});
    CreateNetwork();
    Network::Connect();
    ASSERT_TRUE(PumpUntil([&] { return screens().dialogs.size() == 1; }));
    ExpectDialog(0, "LoginFailed", Language::Get("ClickOKRetry"));
    EXPECT_TRUE(Logged("device is banned"));
    EXPECT_FALSE(Network::m_LoginWorkflowIsDone);
    EXPECT_EQ(server.Count("GetGameConfig"), 0);

    server.SetReplies("Login", {LoginOk()});
    screens().dialogs[0].confirm();
    ASSERT_TRUE(PumpUntil([] { return Network::m_LoginWorkflowIsDone; }));
    EXPECT_EQ(server.Count("Login"), 2);
}

// Two kinds of refusal are told apart here: "err" is logged and goes no further, while an unknown
// status such as "maintenance" opens a dialog that ends the program. In both the login stays
// unfinished.
TEST_F(NetworkTest, RefusedGameConfigurationStopsTheSequence) {
    server.SetReplies(
        "GetGameConfig",
        {R"({"func":"GetGameConfig","status":"err","result":{"message":"rules unavailable"}})"});
    CreateNetwork();
    Network::Connect();
    // With no dialog to wait for, the logged message is the sign that the reply was handled; the
    // absences are checked after it.
    ASSERT_TRUE(PumpUntil([&] { return Logged("rules unavailable"); }));
    Settle();
    EXPECT_FALSE(Network::m_LoginWorkflowIsDone);
    EXPECT_TRUE(screens().dialogs.empty()) << "\"err\" is only logged";
    EXPECT_EQ(server.Count("CheckUpdate"), 0);

    server.SetReplies("GetGameConfig", {R"({"func":"GetGameConfig","status":"maintenance"})"});
    Network::Login("");
    ASSERT_TRUE(PumpUntil([&] { return screens().dialogs.size() == 1; }));
    ExpectDialog(0, "NetworkErrorsTitle", Language::Get("NetworkErrorsDesc"));
    EXPECT_FALSE(Network::m_LoginWorkflowIsDone);
    // Checked before and after confirming, so the quit is known to come from the dialog's OK and
    // not from the reply.
    EXPECT_FALSE(app.Runtime().Loop().QuitRequested());
    screens().dialogs[0].confirm();
    EXPECT_TRUE(app.Runtime().Loop().QuitRequested()) << "its OK quits";
}

TEST_F(NetworkTest, RulesTheGameRefusesLeaveTheLoginUnfinished) {
    // The hook records the rules even when it refuses them, which gives the test something to wait
    // for. Without that wait the checks below would hold simply because no reply had come yet.
    hooks.acceptRules = false;
    CreateNetwork();
    Network::Connect();
    ASSERT_TRUE(PumpUntil([&] { return !hooks.gameRules.empty(); }));
    Settle();
    EXPECT_FALSE(Network::m_LoginWorkflowIsDone) << "no song may start without rules";
    EXPECT_EQ(server.Count("CheckUpdate"), 0);
}

// Removing the dots joins the digits into one number, so 2.3.10 gives 2310 and compares above
// 2.4.0 with 240. Surrounding spaces are accepted. Empty text, a letter, a minus sign or twenty
// nines, which exceed long long, give no value, and callers must treat that as undecided.
TEST(NetworkVersion, DotsAreDroppedBeforeComparing) {
    struct Case {
        const char* text;
        std::optional<long long> number;
    };
    const Case cases[] = {{"2.3.10", 2310},
                          {"2.4.0", 240},
                          {" 2.3.1 ", 231},
                          {"", std::nullopt},
                          {"2.x", std::nullopt},
                          {"-1.0", std::nullopt},
                          {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Network::VersionNumber(c.text), c.number);
    }
}

// This test creates no network: CheckClientConfig works from the configuration in UserData. The
// app's own "010" counts as 10, against 11 for 0.1.1 and 20 for 0.2.0. The minimum makes an update
// forced: 10 is below 20 in the third case, while in the second it passes the minimum of 1 and
// falls short of the maximum alone.
TEST_F(NetworkTest, ClientConfigurationDecidesTheUpdate) {
    ASSERT_EQ(AppVersionWithoutDots(), "010") << "the cases below assume version 0.1.0";
    struct Case {
        const char* minVer;
        const char* maxVer;
        std::optional<bool> force;  // none: no update
        const char* why;
    };
    const Case cases[] = {
        {"0.0.1", "0.1.0", std::nullopt, "the current version"},
        {"0.0.1", "0.1.1", false, "below maxVer: offered"},
        {"0.2.0", "0.2.0", true, "below minVer: forced"},
        {"0.0.1", "0.0.10", std::nullopt, "0.0.10 counts as 10, as much as 0.1.0"},
        {"x", "0.2.0", std::nullopt, "an unreadable minVer decides nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The recorded calls and the flag carry over between cases, and an earlier offer would
        // count as this one's.
        bridge.calls.clear();
        UserData::verUpdateFlag = false;
        UserData::clientConfig = json{{"minVer", c.minVer},
                                      {"maxVer", c.maxVer},
                                      {"updateContent", ""},
                                      {"updatePackageUrl", "https://chipfall.invalid/get"}};
        Network::CheckClientConfig();
        const auto requests = UpdateRequests();
        ASSERT_EQ(requests.size(), c.force ? 1u : 0u);
        if (c.force) {
            EXPECT_EQ(requests[0]["mIsForce"], *c.force);
            EXPECT_EQ(requests[0]["mVersionName"], c.maxVer);
        }
        // The flag marks an update that is offered but not forced. Comparing with an optional
        // holding false keeps "no update" apart from "not forced", which a plain bool would merge.
        EXPECT_EQ(UserData::verUpdateFlag, c.force == std::optional<bool>(false));
    }
}

TEST_F(NetworkTest, ForcedUpdateFromTheServerStartsTheUpdate) {
    // 9.9.9 counts as 999 for both minimum and maximum, far above the app's 10, so the update is
    // forced and the version code is 999.
    server.SetReplies("CheckUpdate", {CheckUpdateReply("9.9.9", "9.9.9")});
    LoginAndConfigure();
    const auto requests = UpdateRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["mIsForce"], true);
    EXPECT_EQ(requests[0]["mVersionCode"], 999);
    EXPECT_TRUE(screens().dialogs.empty());
}

// An empty reply list leaves the check unanswered. The login still completes, since it does not
// wait for the update answer; m_ForceExit is true in this state.
TEST_F(NetworkTest, UnansweredUpdateCheckEndsInTheUpdateDialog) {
    server.SetReplies("CheckUpdate", {});
    CreateNetwork();
    Network::Connect();
    ASSERT_TRUE(PumpUntil([] { return Network::m_LoginWorkflowIsDone; }));
    // The finished flag can be set before the fake's thread has recorded the request, so the count
    // gets its own wait.
    ASSERT_TRUE(PumpUntil([&] { return server.Count("CheckUpdate") == 1; }));
    EXPECT_TRUE(Network::m_ForceExit);

    // The first accepted start checks again at once; the check still waits for its answer.
    Network::StartGame(Song("a.dtx"));
    ASSERT_TRUE(PumpUntil([&] { return hooks.entered.size() == 1; }));
    ExpectDialog(0, "UpdateTitle", Language::Get("UpdateDesc"));
    Settle();
    EXPECT_EQ(server.Count("CheckUpdate"), 1) << "no second request";
    screens().dialogs[0].confirm();
    const auto opened = bridge.CallsOf("OpenBrowser");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].args, std::vector<std::string>{AppConst::defaultUpdateWeb});
    EXPECT_TRUE(app.Runtime().Loop().QuitRequested());
}

TEST_F(NetworkTest, AcceptedStartsEnterThePlayOrAVersusRoom) {
    struct Case {
        bool isPK, isPhotobomb;
        bool room, play, pendingAfter;
        const char* why;
    };
    const Case cases[] = {
        {false, false, false, true, true, "solo: the play starts, the home screen clears the start"},
        {true, false, true, false, false, "versus: a room, the play comes later"},
        {false, true, true, true, true, "photobomb: a room and the play at once"},
    };
    LoginAndConfigure();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A solo or photobomb start leaves m_CurrentSong set, and no home screen runs here to
        // clear it, so the test does that before the next start.
        Network::m_CurrentSong.reset();
        const size_t rooms = hooks.rooms.size();
        const size_t entered = hooks.entered.size();
        const int sent = server.Count("StartGame");
        Network::StartGame(Song("song.dtx", c.isPK, c.isPhotobomb));
        // Either hook may end the wait, so one condition serves the three cases. Settle then
        // leaves time for a second hook, which the photobomb case expects and the other two must
        // not see.
        ASSERT_TRUE(PumpUntil([&] { return hooks.rooms.size() + hooks.entered.size() > rooms + entered; }));
        Settle();
        ASSERT_EQ(server.Count("StartGame"), sent + 1);
        EXPECT_EQ(hooks.rooms.size() > rooms, c.room);
        EXPECT_EQ(hooks.entered.size() > entered, c.play);
        EXPECT_EQ(Network::m_CurrentSong.has_value(), c.pendingAfter);
        const auto& handed = c.play ? hooks.entered.back() : hooks.rooms.back();
        // runConfig is a std::any, so the cast throws unless the same type comes back, not merely
        // the same number.
        EXPECT_EQ(std::any_cast<int>(handed.runConfig), 42) << "the run options come back untouched";
        EXPECT_EQ(handed.song->md5, "900150983CD24FB0D6963F7D28E17F72");
    }
    const auto request = server.Requests("StartGame").at(0);
    EXPECT_EQ(request, (ordered_json{{"func", "StartGame"},
                                     {"userId", 1024},
                                     {"token", kToken},
                                     {"md5", "900150983CD24FB0D6963F7D28E17F72"},
                                     {"bgmMD5", ""},
                                     {"isCrypt", 0},
                                     {"title", "Title 1"},
                                     {"songFolder", "PackA/Song 1"},
                                     {"artist", "Artist 1"}}));
}

TEST_F(NetworkTest, UpdateChecksAfterStartsComeOnceEveryFewMinutes) {
    // A maximum of 11 against the app's 10 makes a check offer an update, so the number of update
    // requests counts the checks.
    server.SetReplies("CheckUpdate", {CheckUpdateReply("0.0.1", "0.1.1")});
    LoginAndConfigure();
    ASSERT_EQ(UpdateRequests().size(), 1u) << "the login's own check offers the update";
    // A start here stays pending once the play is entered, so the previous one is cleared first. A
    // failed assertion leaves the lambda, not the test.
    const auto start = [&] {
        Network::m_CurrentSong.reset();
        const size_t entered = hooks.entered.size();
        Network::StartGame(Song("song.dtx"));
        ASSERT_TRUE(PumpUntil([&] { return hooks.entered.size() > entered; }));
    };
    start();
    EXPECT_EQ(UpdateRequests().size(), 2u) << "the first accepted start checks at once";
    // m_CheckUpdateRound is the wait in seconds. The test accepts 300 to 500 and reads the actual
    // value rather than assuming one: for a wait of 400 the clock moves by 401.
    EXPECT_GE(Network::m_CheckUpdateRound, 300);
    EXPECT_LE(Network::m_CheckUpdateRound, 500);
    start();
    EXPECT_EQ(UpdateRequests().size(), 2u) << "too soon for another";
    Frame(Network::m_CheckUpdateRound + 1);
    start();
    EXPECT_EQ(UpdateRequests().size(), 3u);
    EXPECT_EQ(server.Count("CheckUpdate"), 1) << "the known configuration is reused";
}

TEST_F(NetworkTest, RefusedStartsClearThePendingStart) {
    struct Case {
        const char* reply;
        const char* dialogTitle;  // nullptr: none
        const char* dialogDesc;
        bool redownload;
        const char* why;
    };
    const Case cases[] = {
        {R"({"func":"StartGame","status":"err","result":{"err":"SongHasExpired"}})", nullptr, nullptr, true,
         "the package is offered again"},
        {R"({"func":"StartGame","status":"err","result":{"err":"TokenInvalid"}})", "TokenInvalidTitle",
         "TokenInvalidDesc", false, "the session is over"},
        {R"({"func":"StartGame","status":"err","result":{"err":"NoSuchSong"}})", nullptr, nullptr, false,
         "an unknown code shows nothing"},
        {R"({"func":"StartGame","status":"busy"})", "NetworkErrorsTitle", "UnableStartGame", false,
         "neither ok nor err"},
    };
    LoginAndConfigure();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server.SetReplies("StartGame", {c.reply});
        screens().dialogs.clear();
        hooks.redownloads.clear();
        Network::StartGame(Song("song.dtx"));
        // Checked before pumping: a start that was never pending would satisfy the next wait at
        // once.
        ASSERT_TRUE(Network::m_CurrentSong.has_value());
        ASSERT_TRUE(PumpUntil([] { return !Network::m_CurrentSong; }));
        Settle();
        EXPECT_TRUE(hooks.entered.empty());
        EXPECT_TRUE(hooks.rooms.empty());
        if (c.dialogTitle) {
            ASSERT_EQ(screens().dialogs.size(), 1u);
            ExpectDialog(0, c.dialogTitle, Language::Get(c.dialogDesc));
        } else {
            EXPECT_TRUE(screens().dialogs.empty());
        }
        ASSERT_EQ(hooks.redownloads.size(), c.redownload ? 1u : 0u);
        if (c.redownload) {
            // The package name is the first part of the song's folder, "PackA" out of "PackA/Song
            // 1".
            EXPECT_EQ(hooks.redownloads[0],
                      std::make_tuple(Language::Get("SongHasExpired"), std::string("PackA"), false));
            // If the text were absent from the language table, both sides of the comparison above
            // could be empty and still match.
            EXPECT_FALSE(Language::Get("SongHasExpired").empty());
        }
    }

    // A reply with no start waiting, and a start whose chart cannot be read.
    server.Push(R"({"func":"StartGame","status":"ok"})");
    // An accepted reply with no pending start has no visible effect, so the marker is what proves
    // that it was handled.
    WaitForMarker();
    EXPECT_TRUE(hooks.entered.empty());
    const int sent = server.Count("StartGame");
    StartGameRequest missing = Song("song.dtx");
    missing.song->dtxFullPath = (app.Dir() / "gone.dtx").string();
    Network::StartGame(missing);
    // No pump comes before this check: the start is given up inside the call, before a request is
    // sent.
    EXPECT_FALSE(Network::m_CurrentSong.has_value());
    Network::StartGame(StartGameRequest{});
    EXPECT_FALSE(Network::m_CurrentSong.has_value()) << "no song, no start";
    Settle();
    EXPECT_EQ(server.Count("StartGame"), sent);
}

TEST_F(NetworkTest, SettlementSendsItsNumbersAndHandsTheSongOn) {
    LoginAndConfigure();
    // Not registered before the first report: an early reply is dropped.
    server.Push(R"({"func":"Settlement","status":"ok","result":)" + Account(9999) + R"(,"songID":5})");
    WaitForMarker();
    EXPECT_TRUE(hooks.settledSongs.empty());
    EXPECT_EQ(UserData::exp, 1200);

    SettlementReport report;
    report.md5 = "900150983CD24FB0D6963F7D28E17F72";
    report.dlevel = "5.20";
    report.title = "Title 1";
    report.dtxLabel = "MASTER";
    report.fullCredit = 100000;
    report.score = 97000;
    report.feverScore = 1200;
    report.maxComboNum = 300;
    report.perfectNum = 280;
    report.goodNum = 15;
    report.missNum = 5;
    // The two percentages are sent as whole numbers in text form: 97.4 becomes "97" and 88.5
    // becomes "89", so a half rounds up. The second report's 99.99 becomes "100".
    report.accurate = 97.4f;
    report.stable = 88.5f;
    report.touchMode = true;
    report.deviceName = "NUX DM-200";
    Network::Settlement(report, 123.5f, false);
    ASSERT_TRUE(PumpUntil([&] { return hooks.settledSongs.size() == 1; }));
    EXPECT_EQ(hooks.settledSongs[0], 7) << "\"songID\" as digit text";
    EXPECT_EQ(UserData::exp, 1500);

    const auto sent = server.Requests("Settlement").at(0);
    EXPECT_EQ(sent, (ordered_json{{"func", "Settlement"}, {"userId", 1024},
                                  {"token", kToken},      {"md5", "900150983CD24FB0D6963F7D28E17F72"},
                                  {"dlevel", "5.20"},     {"fullCredit", 100000},
                                  {"score", 97000},       {"feverScore", 1200},
                                  {"gameTime", 123.5},    {"maxComboNum", 300},
                                  {"perfectNum", 280},    {"goodNum", 15},
                                  {"missNum", 5},         {"touchMode", 1},
                                  {"isCheat", 0},         {"title", "Title 1"},
                                  {"dtxLabel", "MASTER"}, {"accurate", "97"},
                                  {"stable", "89"},       {"deviceName", "NUX DM-200"}}));

    // Refusals: a dead token is shown, other codes are logged, a result without "err" shows nothing.
    server.SetReplies(
        "Settlement",
        {R"({"func":"Settlement","status":"err","result":{"err":"TokenInvalid","message":"t"}})",
         R"({"func":"Settlement","status":"err","result":{"err":"Late","message":"too late"}})",
         R"({"func":"Settlement","status":"err","result":{"message":"no code"}})"});
    report.accurate = 99.99f;
    // This one report draws three replies, sent in order by the fake. Waiting for the count and
    // then for the marker ensures that the three were handled, so a single dialog means the last
    // two opened none.
    Network::Settlement(report, 1.0f, true);
    ASSERT_TRUE(PumpUntil([&] { return server.Count("Settlement") == 2; }));
    WaitForMarker();
    ASSERT_EQ(screens().dialogs.size(), 1u);
    ExpectDialog(0, "TokenInvalidTitle", Language::Get("TokenInvalidDesc"));
    EXPECT_TRUE(Logged("too late"));
    const auto second = server.Requests("Settlement").at(1);
    EXPECT_EQ(second["accurate"], "100");
    EXPECT_EQ(second["isCheat"], 1);
}

TEST_F(NetworkTest, HeartbeatAfterThirtySecondsOfSilenceOnlyWhileConnected) {
    LoginAndConfigure();
    Settle();
    // The timer holds the time of the last send on the fake clock. Advancing by last + 29.9 - now
    // lands 29.9 s after it, however far the clock has moved since: with last = 10 and now = 12
    // the step is 27.9 and the clock reads 39.9. The further 0.2 s makes 30.1 and the heartbeat is
    // due.
    const double last = Network::m_HeartBeatTimer;
    const double now = app.Runtime().RealtimeSinceStartup();
    Frame(last + 29.9 - now);
    Settle();
    EXPECT_EQ(server.Count("Heartbeat"), 0) << "29.9 s is not yet due";
    Frame(0.2);
    ASSERT_TRUE(PumpUntil([&] { return server.Count("Heartbeat") == 1; }, 0));
    EXPECT_EQ(server.Requests("Heartbeat")[0], (ordered_json{{"func", "Heartbeat"}}));

    // Any request restarts the period.
    Frame(20);
    Network::GetUserData();
    // 40 s have now passed since the heartbeat but 20 since the account request, so nothing is
    // due; 10.1 s more make 30.1 since that request.
    Frame(20);
    Settle();
    EXPECT_EQ(server.Count("Heartbeat"), 1);
    Frame(10.1);
    ASSERT_TRUE(PumpUntil([&] { return server.Count("Heartbeat") == 2; }, 0));

    AppServices::Online().SocketClose();
    // A send that is tried moves the timer, so an unchanged value after 120 s shows more than a
    // count at the server could, which would miss a failed try.
    const double closedAt = Network::m_HeartBeatTimer;
    Frame(60);
    Frame(60);
    EXPECT_EQ(Network::m_HeartBeatTimer, closedAt) << "nothing is even tried while disconnected";
}

TEST_F(NetworkTest, ReconnectsOnceAfterTheServerDropsTheConnection) {
    LoginAndConfigure();
    // The notices from the first login must be out before they are counted, or they would pass for
    // notices after the reconnection.
    ASSERT_TRUE(PumpUntil([&] { return screens().tips.size() == 2; }));
    const size_t tips = screens().tips.size();
    server.DropClient();
    // A wait in real time, since the receive thread does not run on the fake clock.
    Settle(300ms);  // the receive thread sees the end of the stream

    Network::GetUserData();  // this send finds the connection lost
    // The flag has to be up before the second request, so that this request meets a running
    // reconnection.
    ASSERT_TRUE(PumpUntil([] { return Network::autoReconnect; }, 0));
    Network::GetUserData();  // not connected: dropped, and no second reconnection
    ASSERT_TRUE(PumpUntil([&] { return server.Accepted() == 2 && server.Count("Login") == 2; }));
    ASSERT_TRUE(PumpUntil([] { return !Network::autoReconnect && !Network::flagReconnect; }));
    Frame(1);
    Settle();
    EXPECT_EQ(server.Accepted(), 2);
    EXPECT_EQ(server.Count("GetGameConfig"), 1) << "a reconnection only logs in again";
    // The flag is false again, though the first login had set it: the step that completes the
    // sequence, the configuration, is not repeated.
    EXPECT_FALSE(Network::m_LoginWorkflowIsDone);
    EXPECT_EQ(screens().tips.size(), tips) << "no notices after a reconnection";
    EXPECT_EQ(UserData::userID, 1024) << "the account was refreshed";
    EXPECT_EQ(UserData::token, kToken);
}

TEST_F(NetworkTest, FailedConnectionAsksToRetry) {
    int port = 0;
    {
        // This fake lives for the inner block alone. Its destructor joins the thread and its
        // listener goes with it, which leaves a port number where nothing listens. The fixture's
        // own server plays no part.
        testsupport::GameServerFake closed{kKey};
        port = closed.Port();
    }
    CreateNetwork(port);
    Network::Connect();
    ASSERT_TRUE(PumpUntil([&] { return screens().dialogs.size() == 1; }));
    ExpectDialog(0, "NetworkErrorsTitle", "连接服务器失败，是否重试？");
    screens().dialogs[0].confirm();
    ASSERT_TRUE(PumpUntil([&] { return screens().dialogs.size() == 2; }));
    EXPECT_FALSE(Network::m_LoginWorkflowIsDone);
}

TEST_F(NetworkTest, ServerErrorPushShowsTheFirewallDialog) {
    LoginAndConfigure();
    server.Push(R"({"func":"Error","anything":1})");
    ASSERT_TRUE(PumpUntil([&] { return screens().dialogs.size() == 1; }));
    ExpectDialog(0, "NetworkErrorsTitle", Language::Get("TurnOffFirewall"));
}

TEST_F(NetworkTest, ErrorReportsGoOutOnlyWhileConnected) {
    CreateNetwork();
    const double before = Network::m_HeartBeatTimer;
    // The clock moves first, so that a try would leave a different time in the timer.
    Frame(1);
    AppServices::Online().FeedbackError("too early", "trace 0");
    EXPECT_EQ(Network::m_HeartBeatTimer, before) << "not even tried";

    Network::Connect();
    ASSERT_TRUE(PumpUntil([] { return Network::m_LoginWorkflowIsDone; }));
    AppServices::Online().FeedbackError("late error", "trace 1");
    ASSERT_TRUE(PumpUntil([&] { return Logged("Error feedback complete."); }));
    const auto reports = server.Requests("FeedbackError");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (ordered_json{{"func", "FeedbackError"},
                                        {"clientErr", "late error"},
                                        {"clientTrace", "trace 1"},
                                        {"platform", "ANDROID"},
                                        {"ver", AppVersionWithoutDots()}}));

    AppServices::Online().SocketClose();
    AppServices::Online().FeedbackError("after close", "trace 2");
    Settle();
    EXPECT_EQ(server.Count("FeedbackError"), 1);
}

TEST(PackageTreeCheck, PathsStayUnderTheRootAndZipsAreWebAddresses) {
    struct Case {
        const char* path;
        bool safe;
    };
    // "." and "" are refused because they name the root itself, not something below it. A ".."
    // part is refused behind either kind of slash, and so are absolute paths, host shares and
    // drive letters, including "C:win", which is relative to a drive's current directory.
    const Case paths[] = {{"PackA", true},
                          {"PackA/Song 1", true},
                          {"PackA/./Song", true},
                          {"", false},
                          {".", false},
                          {"..", false},
                          {"PackA/../../etc", false},
                          {"PackA\\..\\x", false},
                          {"/etc/passwd", false},
                          {"\\\\host\\share", false},
                          {"C:\\win", false},
                          {"C:win", false}};
    for (const auto& c : paths) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(net::IsSafeRelativePath(c.path), c.safe);
    }
    // The length is given because a C string would end at the zero byte and be checked as plain
    // "Pack", so this case cannot sit in the table.
    EXPECT_FALSE(net::IsSafeRelativePath(std::string_view("Pack\0A", 6)));

    // `path` holds a URL here. The scheme counts in either letter case, a host must follow it, and
    // a space is refused even inside an otherwise valid address.
    const Case urls[] = {{"https://cdn.example/a.zip", true},
                         {"HTTP://cdn.example/a.zip", true},
                         {"ftp://cdn.example/a.zip", false},
                         {"file:///etc/passwd", false},
                         {"https://", false},
                         {"https://cdn.example/a b.zip", false},
                         {"javascript:alert(1)", false}};
    for (const auto& c : urls) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(net::IsWebAddress(c.path), c.safe);
    }
}

TEST_F(NetworkTest, PushedPackageTreeIsCheckedWhereItArrives) {
    LoginAndConfigure();
    // Packages 2 and 4 fail on their folder path and 3 on its zip address; 5 has an empty address
    // and 6 has none, and both pass. A bad song is dropped without its package: 12 goes and
    // package 1 stays. Song ids may be digit text, as "13", and a song without an id yields no id
    // entry.
    server.Push(R"({"func":"SongPackageInfoRsp","status":"ok","result":{"folderList":[
        {"folderid":1,"folderPath":"PackA","folderZipPath":"https://cdn.example/a.zip","songList":[
            {"song_id":11,"title":"a","songPath":"PackA/SongA"},
            {"song_id":12,"title":"b","songPath":"PackA/../../etc"},
            {"song_id":"13","title":"c","songPath":"PackA/SongC"},
            {"title":"d","songPath":"PackA/SongD"}],
         "folderList":[{"folderPath":"../nested"}]},
        {"folderid":2,"folderPath":"../Escape","folderZipPath":"https://cdn.example/b.zip"},
        {"folderid":3,"folderPath":"PackC","folderZipPath":"ftp://cdn.example/c.zip"},
        {"folderid":4,"folderPath":"/abs","folderZipPath":""},
        {"folderid":5,"folderPath":"PackE","folderZipPath":"","songList":[{"song_id":51,"songPath":"PackE/SongE"}]},
        {"folderid":6,"folderPath":"PackA","songList":[{"song_id":99,"songPath":"PackA/SongA"}]}]}})");
    ASSERT_TRUE(PumpUntil([&] { return hooks.merged.size() == 1; }));
    ASSERT_EQ(hooks.trees.size(), 1u);
    std::vector<int> kept;
    for (const auto& p : hooks.trees[0]["folderList"]) kept.push_back(p["folderid"].get<int>());
    EXPECT_EQ(kept, (std::vector<int>{1, 5, 6}));
    EXPECT_FALSE(hooks.trees[0]["folderList"][0].contains("folderList")) << "only the root's list is used";
    // Both receivers get the same checked tree, so the dropped entries reach neither.
    EXPECT_EQ(hooks.merged[0], hooks.trees[0]);
    // "PackA/SongA" is listed by package 1 with 11 and by package 6 with 99; a map filled in this
    // order ends with 99.
    EXPECT_EQ(hooks.songIds,
              (std::vector<std::pair<std::string, int>>{
                  {"PackA/SongA", 11}, {"PackA/SongC", 13}, {"PackE/SongE", 51}, {"PackA/SongA", 99}}))
        << "in order, so a later package overwrites";
    EXPECT_TRUE(Logged("dropped the song \"PackA/../../etc\""));
    EXPECT_TRUE(Logged("dropped the package \"../Escape\""));
    EXPECT_TRUE(Logged("dropped the package \"PackC\": its zip address is not http or https"));
    EXPECT_TRUE(Logged("dropped the package \"/abs\""));

    // The request, and a refused answer: a dialog, and the tree stays.
    server.SetReplies("GetSongPackageInfo", {R"({"func":"GetSongPackageInfo","status":"err"})"});
    Network::GetSongPackageInfo();
    ASSERT_TRUE(PumpUntil([&] { return screens().dialogs.size() == 1; }));
    ExpectDialog(0, "NetworkErrorsTitle", Language::Get("NetworkErrorsDesc"));
    EXPECT_EQ(hooks.trees.size(), 1u);
    // The user id key is "userID" in this request but "userId" in StartGame and GetUserData; the
    // comparison is exact, so the spelling matters.
    EXPECT_EQ(server.Requests("GetSongPackageInfo").at(0), (ordered_json{{"func", "GetSongPackageInfo"},
                                                                         {"userID", 1024},
                                                                         {"token", kToken},
                                                                         {"channel", "Ch_Normal"},
                                                                         {"language", "cn"}}));
}

TEST_F(NetworkTest, AccountDataReplyRefreshesTheScreens) {
    LoginAndConfigure();
    const int refreshes = hooks.playerInfoRefreshes;
    server.SetReplies("GetUserData",
                      {R"({"func":"GetUserData","status":"ok","result":)" + Account(4321) + "}"});
    Network::GetUserData();
    // The new exp is the sign that the reply was taken; the screens must have been refreshed by
    // then, and exactly once.
    ASSERT_TRUE(PumpUntil([] { return UserData::exp == 4321; }));
    EXPECT_EQ(hooks.playerInfoRefreshes, refreshes + 1);
    EXPECT_EQ(server.Requests("GetUserData").at(0),
              (ordered_json{{"func", "GetUserData"}, {"userId", 1024}, {"token", kToken}}));
}

TEST_F(NetworkTest, VerificationCodeRequestsAndTheirReplies) {
    LoginAndConfigure();
    server.SetReplies("RequestVerifyCode", {R"({"func":"RequestVerifyCode","status":"ok"})"});
    Network::RequestVerifyCode();
    ASSERT_TRUE(PumpUntil([&] { return server.Count("RequestVerifyCode") == 1; }));
    EXPECT_EQ(server.Requests("RequestVerifyCode")[0],
              (ordered_json{
                  {"func", "RequestVerifyCode"}, {"userID", 1024}, {"token", kToken}, {"mobile", kMobile}}));
    WaitForMarker();
    EXPECT_TRUE(screens().dialogs.empty()) << "a code on its way shows nothing";

    struct Case {
        std::string reply;
        const char* titleKey;  // nullptr: no dialog
        const char* textKey;
        int hides;
        bool loggedOut;
        const char* why;
    };
    const Case cases[] = {
        {R"({"func":"RequestVerify","status":"ok","result":)" + Account(777) + "}", nullptr, nullptr, 1,
         false, "accepted: the screen closes and the account is taken"},
        {R"({"func":"RequestVerify","status":"err","result":{"err":"VerifyCodeExpired"}})", "Tips",
         "VerifyTips1", 0, false, "expired: the screen stays"},
        {R"({"func":"RequestVerify","status":"err","result":{"err":"IncorrectVerifyCode"}})", "Tips",
         "VerifyTips2", 1, true, "wrong: the account is logged out"},
        {R"({"func":"RequestVerify","status":"err","result":{"err":"Other"}})", nullptr, nullptr, 0, false,
         "other errors show nothing"},
        {R"({"func":"RequestVerify","status":"busy"})", "NetworkErrorsTitle", "NetworkErrorsDesc", 0, false,
         "any other status is a network error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        screens().dialogs.clear();
        UserData::isVerifyCode = true;
        const int hides = hooks.verifyHides;
        const int quits = server.Count("QuitCurrentAccount");
        server.SetReplies("RequestVerify", {c.reply});
        const int sent = server.Count("RequestVerify");
        // The code is passed as a number, so a leading zero is not carried: 012345 and 12345 both
        // go out as the text "12345".
        Network::RequestVerify(12345);  // typed as 012345
        ASSERT_TRUE(PumpUntil([&] { return server.Count("RequestVerify") == sent + 1; }));
        // The expected account fields are read from UserData, because a former case may have
        // changed them.
        EXPECT_EQ(server.Requests("RequestVerify").back(), (ordered_json{{"func", "RequestVerify"},
                                                                         {"userID", UserData::userID},
                                                                         {"token", UserData::token},
                                                                         {"mobile", UserData::mobile},
                                                                         {"code", "12345"}}));
        WaitForMarker();
        EXPECT_EQ(hooks.verifyHides - hides, c.hides);
        if (c.titleKey) {
            ASSERT_EQ(screens().dialogs.size(), 1u);
            ExpectDialog(0, c.titleKey, Language::Get(c.textKey));
        } else {
            EXPECT_TRUE(screens().dialogs.empty());
        }
        EXPECT_EQ(server.Count("QuitCurrentAccount") - quits, c.loggedOut ? 1 : 0);
    }
    // The later cases' replies carry no account, so the value from the first case must still
    // stand.
    EXPECT_EQ(UserData::exp, 777) << "the accepted reply's account";
}

TEST_F(NetworkTest, LoggingOutLogsTheDeviceInAgainWithoutItsNumber) {
    prefs().SetString("mobile", kMobile);
    LoginAndConfigure();
    // The refusal is deliberate: logging out on the device goes ahead even when the server says
    // "err".
    server.SetReplies("QuitCurrentAccount", {R"({"func":"QuitCurrentAccount","status":"err"})"});
    Network::QuitCurrentAccount(false);
    ASSERT_TRUE(PumpUntil([&] { return server.Count("Login") == 2; }));
    EXPECT_EQ(
        server.Requests("QuitCurrentAccount").at(0),
        (ordered_json{{"func", "QuitCurrentAccount"}, {"userID", 1024}, {"token", kToken}, {"delete", 0}}));
    // With the number still stored, this login would name the same phone again, as a login takes
    // it from the preferences.
    EXPECT_EQ(server.Requests("Login")[1]["mobile"], "") << "whatever the server answered";
    ASSERT_EQ(screens().dialogs.size(), 1u);
    ExpectDialog(0, "Tips", Language::Get("AccTips2"));
}
