// The local game server over loopback, spoken to by a bare codec client: login and package push,
// game configuration, update check, song starts, results reports read back from the database,
// heartbeats, clients that send garbage while others are served, and the limits that keep idle,
// anonymous and noisy connections from crowding out the players.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "engine/Log.h"
#include "net/ServerFrame.h"
#include "server/GameService.h"
#include "server/InflateBudget.h"
#include "server/ServerDatabase.h"
#include "server/ServerFixture.h"

namespace servertest {
namespace {

using json = nlohmann::json;

// The first digits matter to the settlement test: its query orders rank rows by md5, and '0' sorts
// before 'F', so the Thunder row is expected ahead of the Rain row.
const std::string kMd5Thunder = "0123456789ABCDEF0123456789ABCDEF";
const std::string kMd5Rain = "FEDCBA9876543210FEDCBA9876543210";

// Builds a results report for the account a login returned. Only the chart, title, score, full
// credit and cheat flag vary; the grade follows from score against fullCredit, so 950 of 1000 is
// 95 %. The fixed counts agree with each other: 280 perfect, 15 good and 5 miss make 300 notes.
json Settlement(const json& account, const std::string& md5, const std::string& title, int score,
                int fullCredit, int isCheat = 0) {
    // An account without uid or token yields 0 and an empty text here, so the report is still sent
    // and it is left to the server to judge it.
    json r = {
        {"func", "Settlement"}, {"userId", account.value("uid", 0)}, {"token", account.value("token", "")}};
    // The values of accurate and stable travel as text, yet the settlement test expects them back
    // as the numbers 97 and 88 in the account's record.
    r.update({{"md5", md5},
              {"dlevel", "4.5"},
              {"fullCredit", fullCredit},
              {"score", score},
              {"feverScore", 1200},
              {"gameTime", 123.5},
              {"maxComboNum", 300},
              {"perfectNum", 280},
              {"goodNum", 15},
              {"missNum", 5},
              {"touchMode", 0},
              {"isCheat", isCheat},
              {"title", title},
              {"dtxLabel", "EXTREME"},
              {"accurate", "97"},
              {"stable", "88"},
              {"deviceName", "Test Kit"}});
    return r;
}

// The record is JSON kept as text inside the account, so it needs a second parse. A missing or
// non-text record throws, which gtest reports as a failure of the running test.
json Record(const json& account) { return json::parse(account.at("record").get<std::string>()); }

// Polls a condition that another thread brings about, such as the server noticing a closed socket.
// The condition is tested before the deadline, so it runs at least once, and a change that comes
// during the last sleep still counts as success.
bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Threads of this process, the in-process server's among them.
int ThreadCount() {
    // Linux lists one directory per thread under /proc/self/task, so the number of entries is the
    // number of threads at that moment.
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A loopback address of its own for each group of `perAddress` clients.
std::string Source(int block, int index, int perAddress = 16) {
    return "127.0." + std::to_string(block) + "." + std::to_string(1 + index / perAddress);
}

// Sends heartbeats until the server closes the connection; false when it is still open after the bound.
bool HeartbeatsUntilClosed(ServerTestClient& client) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < until) {
        // The result of Send is ignored because the server may already have closed the connection;
        // the check on the next line is what decides.
        client.Send({{"func", "Heartbeat"}});
        if (client.ClosedByServer(100ms)) return true;
    }
    return false;
}

}  // namespace

TEST_F(ServerFixture, LoginAnswersWithTheAccountAndPushesThePackageTree) {
    StartServer();
    auto client = NewClient();
    const json login = {{"func", "Login"},    {"version", "010"}, {"platform", "ANDROID"},
                        {"UUID", "device-a"}, {"mobile", ""},     {"channel", "Ch_Normal"}};
    auto reply = client->Ask(login);
    // An empty reply has to end the test here, since the lines below dereference the optional. The
    // EXPECT checks that follow may fail one by one without stopping the rest.
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["func"], "Login");
    EXPECT_EQ((*reply)["status"], "ok");
    EXPECT_EQ((*reply)["versionToReview"], false);
    EXPECT_EQ((*reply)["isVerifyCode"], false);
    EXPECT_EQ((*reply)["maxVer"], "010");
    EXPECT_TRUE((*reply)["promptList"].is_array());
    json& account = (*reply)["result"];
    for (const char* key : {"uid", "exp", "level", "upgradExp"})
        EXPECT_TRUE(account[key].is_number_integer()) << key;
    for (const char* key : {"token", "mobile", "nickname", "record"})
        EXPECT_TRUE(account[key].is_string()) << key;
    EXPECT_EQ(account["token"].get<std::string>().size(), 32u);
    // Both sides are parsed before they are compared, so the order of the keys in the record text
    // does not matter; a new account has to hold exactly these seven zeros.
    EXPECT_EQ(Record(account), json::parse(R"({"SS":0,"S":0,"A":0,"B":0,"C":0,"accurate":0,"stable":0})"));

    // The package tree arrives as a message of its own after the login reply, without being asked
    // for, hence a plain Read.
    auto push = client->Read();
    ASSERT_TRUE(push);
    EXPECT_EQ((*push)["func"], "SongPackageInfoRsp");
    EXPECT_EQ((*push)["status"], "ok");
    // The demo tree is an ordered JSON type. Dumping and parsing it turns it into the plain type
    // of the reply, which makes the two comparable whatever order their keys have.
    EXPECT_EQ((*push)["result"], json::parse(DemoPackages().dump()));

    // The same device gets its account back with a new token; another device gets its own.
    auto again = NewClient();
    json second = Login(*again, "device-a");
    EXPECT_EQ(second["uid"], account["uid"]);
    EXPECT_NE(second["token"], account["token"]);
    auto other = NewClient();
    EXPECT_NE(Login(*other, "device-b")["uid"], account["uid"]);

    // A login without a UUID names no device to find or create an account for, so it must be
    // answered with an error and a message text rather than with silence.
    auto anonymous = NewClient();
    auto refused = anonymous->Ask({{"func", "Login"}, {"version", "010"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["status"], "err");
    EXPECT_TRUE((*refused)["result"]["message"].is_string());
}

TEST_F(ServerFixture, GameConfigurationNeedsAValidTokenAndHoldsTheRules) {
    StartServer();
    auto client = NewClient();
    json account = Login(*client, "device-a");

    auto reply = client->Ask(Request("GetGameConfig", account));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], "ok");
    json& rules = (*reply)["result"];
    // The judge windows must nest, Perfect within Good within Miss, with equal bounds allowed.
    // Miss itself has to stay strictly below 500.
    json& judge = rules["Judge"];
    EXPECT_LE(judge["Perfect"].get<int>(), judge["Good"].get<int>());
    EXPECT_LE(judge["Good"].get<int>(), judge["Miss"].get<int>());
    EXPECT_LT(judge["Miss"].get<int>(), 500);
    EXPECT_GE(rules["globalPara"]["TwistList"].size(), 3u);
    for (const char* key : {"Miss", "Good", "Perfect", "FeverGood", "FeverPerfect"}) {
        EXPECT_TRUE(rules["Score"][key].is_number_integer()) << key;
    }
    for (const char* key : {"SS", "S", "A", "B", "C"})
        EXPECT_TRUE(rules["Settlement"][key].is_number_integer());
    EXPECT_EQ((*reply)["vsServer"]["address"], "127.0.0.1");
    EXPECT_TRUE((*reply)["vsServer"]["port"].is_number_integer());

    // The forged token has the 32 characters of a real one, so the refusal must come from its
    // value and not from its length.
    json forged = Request("GetGameConfig", account);
    forged["token"] = std::string(32, '0');
    auto refused = client->Ask(forged);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["status"], "err");
    EXPECT_EQ((*refused)["result"]["err"], "TokenInvalid");
}

TEST_F(ServerFixture, UpdateCheckNeverForcesAnUpdateByDefault) {
    struct Case {
        std::string maxVer;
        std::string minWant, maxWant;
        const char* why;
    };
    const Case cases[] = {
        {"", "231", "231", "both bounds are the client's own version: nothing to offer"},
        {"3.0.0", "231", "3.0.0", "a newer version is offered, still not forced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each pass starts a server with its own setting. With an empty maxVer the reply repeats
        // the client's 231 as both bounds; with 3.0.0 only the upper bound moves, and a minimum
        // still equal to the client's version forces nothing.
        StartServer([&](ServerSettings& s) { s.maxVer = c.maxVer; });
        auto client = NewClient();
        // The check is sent without a login, so the server has to answer it for a connection that
        // holds no token.
        const auto reply =
            client->Ask({{"func", "CheckUpdate"}, {"platform", "ANDROID"}, {"version", "231"}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["func"], "CheckUpdate");
        EXPECT_EQ((*reply)["clientConfig"]["minVer"], c.minWant);
        EXPECT_EQ((*reply)["clientConfig"]["maxVer"], c.maxWant);
        EXPECT_TRUE((*reply)["clientConfig"]["updatePackageUrl"].is_string());
        // Stops this pass's server so that the next one can start. gtest calls TearDown once more
        // after the test body, so the fixture's TearDown has to bear being run again.
        TearDown();
    }
}

TEST_F(ServerFixture, StartGameAnswersOkExpiredOrTokenInvalid) {
    StartServer([](ServerSettings& s) {
        s.expiredMd5 = {kMd5Rain};  // the settings loader upper-cases what the file lists
        s.expiredTitles = {"Old Song"};
    });
    auto client = NewClient();
    json account = Login(*client, "device-a");
    auto otherClient = NewClient();
    json other = Login(*otherClient, "device-b");

    struct Case {
        // Alters the finished request just before it is sent. An empty function means no change
        // and is tested before the call, because calling it would throw.
        std::function<void(json&)> change;
        std::string md5, title;
        std::string status, err;
        const char* why;
    };
    // The expired cases each trip a single list: the lower-case md5 comes with the unlisted title
    // Rain, and Old Song comes with the unlisted Thunder md5. The last case has a listed md5 and
    // an empty token, so its TokenInvalid shows which check runs first.
    const Case cases[] = {
        {{}, kMd5Thunder, "Thunder", "ok", "", "a live token and a current song"},
        {{}, "fedcba9876543210fedcba9876543210", "Rain", "err", "SongHasExpired", "md5 listed, any case"},
        {{}, kMd5Thunder, "Old Song", "err", "SongHasExpired", "title listed"},
        {[](json& r) { r["token"] = std::string(32, 'f'); }, kMd5Thunder, "Thunder", "err", "TokenInvalid",
         "unknown token"},
        {[&](json& r) { r["token"] = other["token"]; }, kMd5Thunder, "Thunder", "err", "TokenInvalid",
         "another account's token"},
        {[](json& r) { r.erase("token"); }, kMd5Thunder, "Thunder", "err", "TokenInvalid", "no token"},
        {[](json& r) { r["token"] = 12; }, kMd5Thunder, "Thunder", "err", "TokenInvalid",
         "a token that is no text"},
        {[](json& r) { r["token"] = ""; }, kMd5Rain, "Rain", "err", "TokenInvalid",
         "the token is checked first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        json req = Request("StartGame", account);
        req.update({{"md5", c.md5},
                    {"bgmMD5", ""},
                    {"isCrypt", 0},
                    {"title", c.title},
                    {"songFolder", "rock/thunder"},
                    {"artist", "Band"}});
        if (c.change) c.change(req);
        auto reply = client->Ask(req);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["func"], "StartGame");
        EXPECT_EQ((*reply)["status"], c.status);
        // An empty err marks the case that succeeds, where there is no error code to compare.
        if (!c.err.empty()) {
            EXPECT_EQ((*reply)["result"]["err"], c.err);
        }
    }
}

// Follows one account through a series of reports and then compares the replies with the database
// and the rank lists. The steps build on each other: every expected experience value includes what
// the earlier reports earned, so adding or moving a report changes the numbers after it.
TEST_F(ServerFixture, SettlementUpdatesTheAccountAndTheRankRows) {
    StartServer();
    auto client = NewClient();
    json account = Login(*client, "device-a");
    const int64_t uid = account["uid"];

    json start = Request("StartGame", account);
    start.update(
        {{"md5", kMd5Thunder}, {"title", "Thunder"}, {"songFolder", "rock/thunder"}, {"artist", "Band"}});
    // When no reply comes, value_or supplies a null JSON whose status does not equal ok, so the
    // assertion fails instead of an empty optional being dereferenced.
    ASSERT_EQ(client->Ask(start).value_or(json())["status"], "ok");

    // 95 % is SS (60 exp); the song id comes from the start's song folder.
    auto reply = client->Ask(Settlement(account, kMd5Thunder, "Thunder", 950, 1000));
    ASSERT_TRUE(reply);
    ASSERT_EQ((*reply)["status"], "ok") << reply->dump();
    EXPECT_EQ((*reply)["songID"], 701);
    EXPECT_EQ((*reply)["result"]["uid"], uid);
    EXPECT_EQ((*reply)["result"]["token"], account["token"]);
    EXPECT_EQ((*reply)["result"]["exp"], 60);
    EXPECT_EQ((*reply)["result"]["level"], 1);
    EXPECT_EQ(Record((*reply)["result"])["SS"], 1);
    EXPECT_EQ(Record((*reply)["result"])["accurate"], 97);
    EXPECT_EQ(Record((*reply)["result"])["stable"], 88);

    // A worse run of the same chart earns experience but leaves the rank row alone.
    reply = client->Ask(Settlement(account, kMd5Thunder, "Thunder", 500, 1000));
    ASSERT_EQ(reply.value_or(json())["status"], "ok");
    // The 50 % run adds 20 to the earlier 60. The grade counts stay as they were: SS is still 1
    // and C still 0.
    EXPECT_EQ((*reply)["result"]["exp"], 80);
    EXPECT_EQ(Record((*reply)["result"])["SS"], 1);
    EXPECT_EQ(Record((*reply)["result"])["C"], 0);

    // Another chart, known by its title only: grade A (85 %), 40 exp, level 2 reached.
    reply = client->Ask(Settlement(account, kMd5Rain, "Rain", 850, 1000));
    ASSERT_EQ(reply.value_or(json())["status"], "ok");
    EXPECT_EQ((*reply)["songID"], 702);
    EXPECT_EQ((*reply)["result"]["level"], 2);
    // The 40 for grade A bring 80 to 120. Level 1 takes 100 of that, which leaves 20 towards level
    // 2, whose own step is 200.
    EXPECT_EQ((*reply)["result"]["exp"], 20);
    EXPECT_EQ((*reply)["result"]["upgradExp"], 200);
    EXPECT_EQ(Record((*reply)["result"])["A"], 1);

    // An assisted run is kept as a result only.
    reply = client->Ask(Settlement(account, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "Unknown", 1000, 1000, 1));
    ASSERT_EQ(reply.value_or(json())["status"], "ok");
    EXPECT_EQ((*reply)["songID"], 0);
    EXPECT_EQ((*reply)["result"]["exp"], 20);

    // Refused reports change nothing.
    json noScore = Settlement(account, kMd5Rain, "Rain", 990, 1000);
    noScore.erase("score");
    json badToken = Settlement(account, kMd5Rain, "Rain", 990, 1000);
    // The token stays genuine but now comes with another user id, so the server must match the
    // pair and not merely find the token.
    badToken["userId"] = uid + 1;
    json negative = Settlement(account, kMd5Rain, "Rain", -5, 1000);
    // The pairs all deduce to JSON and const char*, which the braced list needs to have a single
    // element type. Each refusal would have been a 99 % run or a negative score, so a wrongly
    // accepted one would show in the rows read below.
    for (const auto& [req, err] : {std::pair{noScore, "InvalidArgument"}, std::pair{badToken, "TokenInvalid"},
                                   std::pair{negative, "InvalidArgument"}}) {
        auto refused = client->Ask(req);
        ASSERT_TRUE(refused);
        EXPECT_EQ((*refused)["status"], "err");
        EXPECT_EQ((*refused)["result"]["err"], err);
    }

    // Reads the stored rows through a database object of the test's own while the server is still
    // running, so the checks cover what was really written and not only what the replies claim.
    // Rows come back as text, numbers included.
    ServerDatabase db(DatabasePath());
    EXPECT_EQ(db.Rows("SELECT exp, level, upgrad_exp FROM accounts WHERE uid = ?1", uid),
              (std::vector<std::vector<std::string>>{{"20", "2", "200"}}));
    // Two rows for four accepted reports: the 500 run did not replace the 950, and the assisted
    // run made no row at all.
    EXPECT_EQ(
        db.Rows(
            "SELECT md5, song_id, score, grade, accurate, stable FROM song_ranks WHERE uid = ?1 ORDER BY md5",
            uid),
        (std::vector<std::vector<std::string>>{{kMd5Thunder, "701", "950", "SS", "97", "88"},
                                               {kMd5Rain, "702", "850", "A", "97", "88"}}));
    // All four accepted reports are here in the order they arrived, the assisted one marked 1. The
    // three refused ones left nothing.
    EXPECT_EQ(
        db.Rows("SELECT score, is_cheat FROM results WHERE uid = ?1 ORDER BY id", uid),
        (std::vector<std::vector<std::string>>{{"950", "0"}, {"500", "0"}, {"850", "0"}, {"1000", "1"}}));

    // The rank lists read the same rows.
    json rank = Request("GetRankList", account);
    // The score list has one entry per ranked chart, best score first, so two are expected. The
    // skill list further down has one entry per player that carries the grade counts, so the same
    // data gives one.
    rank["type"] = "score";
    reply = client->Ask(rank);
    ASSERT_TRUE(reply);
    ASSERT_EQ((*reply)["RankList"].size(), 2u);
    EXPECT_EQ((*reply)["RankList"][0]["score"], "950");
    EXPECT_EQ((*reply)["RankList"][0]["title"], "Thunder");
    EXPECT_EQ((*reply)["RankList"][0]["dtxLabel"], "EXTREME");
    rank["type"] = "skill";
    reply = client->Ask(rank);
    ASSERT_TRUE(reply);
    ASSERT_EQ((*reply)["RankList"].size(), 1u);
    EXPECT_EQ((*reply)["RankList"][0]["SS"], "1");
    EXPECT_EQ((*reply)["RankList"][0]["A"], "1");
    json song = Request("GetSongRankList", account, "userID");
    // The song id is sent as text here but comes back as a number under the key song_id.
    song["songID"] = "701";
    reply = client->Ask(song);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["song_id"], 701);
    ASSERT_EQ((*reply)["RankList"].size(), 1u);
    EXPECT_EQ((*reply)["RankList"][0]["score"], "950");

    reply = client->Ask(Request("GetUserData", account));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["exp"], 20);
    EXPECT_EQ((*reply)["result"]["level"], 2);
}

// The loop lasts 1.5 seconds, two and a half times the idle limit of 0.6, so the connection
// survives only if heartbeats restart that limit. Each round waits 200 ms for a reply that must
// not come, which also keeps the gap between heartbeats well below the limit.
TEST_F(ServerFixture, HeartbeatsKeepAQuietConnectionAndGetNoReply) {
    StartServer([](ServerSettings& s) { s.idleTimeoutSeconds = 0.6; });
    auto client = NewClient();
    json account = Login(*client, "device-a");
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(client->Send({{"func", "Heartbeat"}}));
        EXPECT_FALSE(client->Read(200ms)) << "a heartbeat takes no answer";
    }
    auto reply = client->Ask(Request("GetUserData", account));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], "ok");
    // Without them the connection goes.
    EXPECT_TRUE(client->ClosedByServer());
}

TEST_F(ServerFixture, LogoutEndsTheToken) {
    StartServer();
    auto client = NewClient();
    json account = Login(*client, "device-a");
    // Logout is sent without waiting for an answer. If the server did answer it, that answer would
    // be the next message read and the func check below would fail.
    ASSERT_TRUE(client->Send(Request("Logout", account)));
    auto reply = client->Ask(Request("GetUserData", account));
    ASSERT_TRUE(reply) << "no reply to Logout, then the refusal";
    EXPECT_EQ((*reply)["func"], "GetUserData");
    EXPECT_EQ((*reply)["result"]["err"], "TokenInvalid");
}

TEST_F(ServerFixture, UnknownMessagesGetAnErrorUnlessTheirNameIsReserved) {
    StartServer();
    auto client = NewClient();
    json account = Login(*client, "device-a");
    auto reply = client->Ask(Request("SetNickname", account));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["func"], "SetNickname");
    EXPECT_EQ((*reply)["status"], "err");
    EXPECT_EQ((*reply)["result"]["err"], "UnknownFunc");
    // These names must be met with silence, the malformed and the empty one included. An error
    // that arrived after the 100 ms would be read by the GetUserData request below and fail its
    // status check.
    for (const char* name : {"Connected", "Disconnect", "Error", "bad name", ""}) {
        ASSERT_TRUE(client->Send({{"func", name}}));
        EXPECT_FALSE(client->Read(100ms)) << name;
    }
    auto still = client->Ask(Request("GetUserData", account));
    ASSERT_TRUE(still);
    EXPECT_EQ((*still)["status"], "ok");
}

TEST_F(ServerFixture, ErrorReportsAreStored) {
    StartServer();
    auto client = NewClient();
    // No login comes first: an error report is accepted from a connection without an account.
    auto reply = client->Ask({{"func", "FeedbackError"},
                              {"clientErr", "NullReference in Home"},
                              {"clientTrace", "at Home.Update"},
                              {"platform", "ANDROID"},
                              {"ver", "010"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], "ok");
    // Without the flush the row could still be waiting in a batch when the query runs, and the
    // test would depend on timing.
    m_Store->Flush();  // reports are stored in batches
    ServerDatabase db(DatabasePath());
    EXPECT_EQ(db.Rows("SELECT err, trace, ver FROM feedback WHERE id >= ?1", 0),
              (std::vector<std::vector<std::string>>{{"NullReference in Home", "at Home.Update", "010"}}));
}

TEST_F(ServerFixture, AReplyTooLongForAFrameIsNotSent) {
    // A package tree that no server frame can carry: random titles do not compress.
    nlohmann::ordered_json tree = DemoPackages();
    // The fixed seed gives the same titles on every run, so the size of the tree does not vary.
    std::mt19937 rng(7);
    auto& songs = tree["folderList"][0]["songList"];
    // The titles alone are 720,000 random letters. A choice out of 26 holds about 4.7 bits, so no
    // compression gets them much below 420,000 bytes.
    for (int i = 0; i < 30000; ++i) {
        std::string title(24, ' ');
        for (auto& ch : title) ch = static_cast<char>('a' + rng() % 26);
        songs.push_back(
            {{"song_id", 1000 + i}, {"title", title}, {"songPath", "rock/s" + std::to_string(i)}});
    }
    // Guards the premise of the test: were the frame limit raised or the tree made smaller, this
    // would fail instead of the push quietly fitting.
    ASSERT_GT(tree.dump().size(), ServerFrame::maxInboundPayload * 2);
    StartServer([&](ServerSettings& s) { s.songPackages = tree; });
    auto client = NewClient();
    auto reply = client->Ask({{"func", "Login"}, {"UUID", "device-a"}, {"version", "010"}});
    ASSERT_TRUE(reply);
    ASSERT_EQ((*reply)["status"], "ok");
    // The push is dropped; the connection goes on.
    auto next = client->Ask(Request("GetGameConfig", (*reply)["result"]));
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["func"], "GetGameConfig");
}

TEST_F(ServerFixture, BadClientsAreDroppedWhileOthersAreServed) {
    // Some of the bad clients can only be ended by time: the silent one, and those whose frame
    // promises more bytes than arrive. The short idle limit makes that happen within the test's
    // bound.
    StartServer([](ServerSettings& s) { s.idleTimeoutSeconds = 1.0; });
    const std::string frame = ServerFrame::EncodeOutbound(kKey, R"({"func":"Heartbeat"})").value();
    // The payload without its header can be put behind headers that give a wrong length, so that
    // the length is the only thing wrong in those cases.
    const std::string payload = frame.substr(ServerFrame::outboundHeaderSize);
    std::string random(4096, '\0');
    std::mt19937 rng(11);
    for (auto& ch : random) ch = static_cast<char>(rng());
    // Two MiB of one repeated letter compress to very little, so the request fits into a frame and
    // exceeds the limit only once it is inflated.
    const std::string huge = R"({"func":"FeedbackError","clientErr":")" + std::string(2 << 20, 'a') + R"("})";
    // A hundred arrays inside the object are well-formed JSON, so nothing but the depth can be the
    // ground for dropping it.
    const std::string deep =
        R"({"func":"Heartbeat","a":)" + std::string(100, '[') + std::string(100, ']') + "}";

    struct Case {
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {frame.substr(0, frame.size() / 2), "a truncated frame"},
        {*ServerFrame::OutboundHeader(payload.size() / 2) + payload, "a length shorter than the payload"},
        {*ServerFrame::OutboundHeader(payload.size() + 40) + payload, "a length longer than what comes"},
        {"80800ZZZZ" + payload, "a length that is not hexadecimal"},
        {random, "random bytes"},
        {"", "nothing at all"},
        {ServerFrame::EncodeOutbound("Other-16-bytes!!", R"({"func":"Heartbeat"})").value(), "another key"},
        {ServerFrame::EncodeOutbound(kKey, "not json").value(), "a payload that is no JSON"},
        {ServerFrame::EncodeOutbound(kKey, R"({"name":"Heartbeat"})").value(), "a message without func"},
        {ServerFrame::EncodeOutbound(kKey, huge).value(), "a request that inflates past the limit"},
        {ServerFrame::EncodeOutbound(kKey, deep).value(), "a request nested too deep"},
    };
    // Holds the connections open until they are checked. Every case adds exactly one client, the
    // silent one too, so the index into this list is also the index into cases.
    std::vector<std::unique_ptr<ServerTestClient>> bad;
    for (const auto& c : cases) {
        bad.push_back(NewClient());
        if (!c.bytes.empty()) {
            ASSERT_TRUE(bad.back()->SendRaw(c.bytes)) << c.why;
        }
    }

    // Served while the bad ones are still connected or being dropped.
    auto good = NewClient();
    json account = Login(*good, "device-a");
    auto config = good->Ask(Request("GetGameConfig", account));
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["status"], "ok");

    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_TRUE(bad[i]->ClosedByServer());
    }
    good.reset();
    // The count reaches zero only when the server has released every dropped connection along with
    // the good one, so none of the bad clients may leave an entry behind.
    EXPECT_TRUE(WaitFor([&] { return m_Server->ClientCount() == 0; }));
    auto after = NewClient();
    json again = Login(*after, "device-a");
    EXPECT_EQ(again["uid"], account["uid"]);
}

TEST_F(ServerFixture, StrangersSendingBombsAreDroppedWithOneLinePerAddressWhilePlayersAreServed) {
    auto log = std::make_shared<engine::CapturingLogSink>();
    // The sink is in place before the server starts and stays until the end of the scope, so every
    // line of this test's server can be counted.
    engine::ScopedLogSink scope(log);
    StartServer();
    // A player of the address the first strangers come from, logged in before they start.
    auto player = NewClient("127.0.9.1");
    const json account = Login(*player, "device-a");
    // Four MiB of one letter, twice the size used in the test above, in a frame that stays small
    // on the wire.
    const std::string bomb = ServerFrame::EncodeOutbound(
                                 kKey, R"({"func":"Heartbeat","pad":")" + std::string(4 << 20, 'a') + R"("})")
                                 .value();
    const std::string addresses[] = {"127.0.9.1", "127.0.9.2", "127.0.9.3",
                                     "127.0.9.4", "127.0.9.5", "127.0.9.6"};
    for (const auto& from : addresses) {
        for (int i = 0; i < 3; ++i) {
            auto stranger = NewClient(from.c_str());
            ASSERT_TRUE(stranger->SendRaw(bomb));
            EXPECT_TRUE(stranger->ClosedByServer()) << from << " #" << i;
        }
    }
    // One connection is left, the player's. This also waits until all 18 strangers have been let
    // go before the log is counted.
    ASSERT_TRUE(WaitFor([&] { return m_Server->ClientCount() == 1; }));
    for (const auto& from : addresses) {
        SCOPED_TRACE(from);
        int drops = 0, refused = 0;
        for (const auto& line : log->Lines()) {
            if (line.text.find("client " + from + ":") == std::string::npos) continue;
            if (line.text.find(" dropped: ") != std::string::npos) ++drops;
            if (line.text.find(server::InflateBudget::refusedReason) != std::string::npos) ++refused;
        }
        EXPECT_EQ(drops, 1) << "one line per address, not per frame";
        EXPECT_EQ(refused, 1);
    }

    // Strangers never slow a logged-in session, not even on their own address: a big report passes.
    const json report = {{"func", "FeedbackError"},
                         {"clientErr", std::string(900 << 10, 'e')},
                         {"platform", "ANDROID"},
                         {"ver", "1"}};
    const auto reply = player->Ask(report);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], "ok");
    // And a login from an address of its own still gets through.
    auto newcomer = NewClient("127.0.9.7");
    EXPECT_EQ(Login(*newcomer, "device-b")["level"], 1);
}

TEST_F(ServerFixture, ClientsBeyondTheLimitAreRefused) {
    StartServer([](ServerSettings& s) { s.maxClients = 2; });
    auto first = NewClient();
    auto second = NewClient();
    // Both logins complete before the third client connects, which makes sure that the two slots
    // are really taken by then.
    Login(*first, "device-a");
    Login(*second, "device-b");
    auto third = NewClient();
    EXPECT_TRUE(third->ClosedByServer());
    first.reset();
    // The server notices a closed socket in its own time, so the next client must not connect
    // before the count has dropped.
    ASSERT_TRUE(WaitFor([&] { return m_Server->ClientCount() < 2; }));
    auto fourth = NewClient();
    EXPECT_EQ(Login(*fourth, "device-c")["level"], 1);
}

TEST_F(ServerFixture, ManyIdleConnectionsCostNoThreads) {
    StartServer();
    // Counted after the start, so the server's own threads are already included and any increase
    // comes from the connections.
    const int before = ThreadCount();
    std::vector<std::unique_ptr<ServerTestClient>> idle;
    // 320 clients at 16 per address use 20 addresses, each filled exactly to the limit of
    // connections per address.
    for (int i = 0; i < 320; ++i) idle.push_back(NewClient(Source(3, i).c_str()));
    ASSERT_TRUE(WaitFor([&] { return m_Server->ClientCount() == 320; })) << m_Server->ClientCount();
    EXPECT_LE(ThreadCount(), before + 2) << "a connection is a socket and a buffer, not a thread";

    auto player = NewClient();
    json account = Login(*player, "device-a");
    const auto config = player->Ask(Request("GetGameConfig", account));
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["status"], "ok");
}

TEST_F(ServerFixture, OnlyALoggedInSessionIsKeptByItsMessages) {
    // With an idle limit of 60 seconds only the login limit of half a second can be what closes
    // the anonymous connection.
    StartServer([](ServerSettings& s) {
        s.loginTimeoutSeconds = 0.5;
        s.idleTimeoutSeconds = 60;
    });
    auto anonymous = NewClient();
    auto player = NewClient();
    json account = Login(*player, "device-a");
    EXPECT_TRUE(HeartbeatsUntilClosed(*anonymous)) << "heartbeats without a login keep nothing";

    // The player, quiet but for heartbeats as long, is still served.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(player->Send({{"func", "Heartbeat"}}));
        EXPECT_FALSE(player->ClosedByServer(100ms));
    }
    const auto reply = player->Ask(Request("GetUserData", account));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], "ok");

    // Logged out, it has the login time again.
    ASSERT_TRUE(player->Send(Request("Logout", account)));
    EXPECT_TRUE(HeartbeatsUntilClosed(*player));
}

TEST_F(ServerFixture, AtMostSixteenConnectionsComeFromOneAddress) {
    StartServer();
    EXPECT_EQ(m_Server->Settings().maxConnectionsPerAddress, 16);
    std::vector<std::unique_ptr<ServerTestClient>> crowd;
    for (int i = 0; i < 16; ++i) {
        crowd.push_back(NewClient("127.0.4.1"));
        // Each login is answered before the next client connects, so all sixteen are known to be
        // admitted when the seventeenth tries.
        Login(*crowd.back(), "device-" + std::to_string(i));
    }
    auto seventeenth = NewClient("127.0.4.1");
    EXPECT_TRUE(seventeenth->ClosedByServer());
    auto elsewhere = NewClient("127.0.4.2");
    EXPECT_EQ(Login(*elsewhere, "device-x")["level"], 1);

    crowd.pop_back();
    // Fifteen of the crowd and the one from elsewhere make sixteen. The refused seventeenth is not
    // among them.
    ASSERT_TRUE(WaitFor([&] { return m_Server->ClientCount() == 16; }));
    auto again = NewClient("127.0.4.1");
    EXPECT_EQ(Login(*again, "device-y")["level"], 1) << "a closed connection frees its slot";
}

TEST_F(ServerFixture, OneSessionsRequestsAreAnsweredInOrder) {
    StartServer();
    auto client = NewClient();
    json account = Login(*client, "device-a");
    // Results reports wait for their commit, account reads do not: the answers still keep order.
    std::string burst;
    for (int i = 0; i < 20; ++i) {
        // Room for 32 digits and the terminating zero. The zero-padded index gives every report a
        // chart of its own.
        char md5[33];
        std::snprintf(md5, sizeof md5, "%032d", i);
        burst += *ServerFrame::EncodeOutbound(kKey, Settlement(account, md5, "Song", 500 + i, 1000).dump());
        burst += *ServerFrame::EncodeOutbound(kKey, Request("GetUserData", account).dump());
    }
    // All forty requests go out in one write before any answer is read, so the server has many of
    // them waiting at once and the order of answers is its own doing.
    ASSERT_TRUE(client->SendRaw(burst));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto settled = client->Read();
        const auto read = client->Read();
        ASSERT_TRUE(settled && read);
        ASSERT_EQ((*settled)["func"], "Settlement");
        ASSERT_EQ((*read)["func"], "GetUserData");
        // The first report earns 20 experience, as the same score did in the settlement test, so a
        // read that overtook it would still show 0.
        EXPECT_EQ((*read)["result"]["exp"], (*settled)["result"]["exp"])
            << "the read sees the report before it";
        EXPECT_EQ((*read)["result"]["level"], (*settled)["result"]["level"]);
    }
}

TEST_F(ServerFixture, ErrorReportsAreLimitedPerConnectionAndPerAddress) {
    StartServer();
    const json report = {
        {"func", "FeedbackError"}, {"clientErr", "boom"}, {"platform", "ANDROID"}, {"ver", "1"}};
    // Taken before the first report, so the elapsed time covers all the refill that the upper
    // bound below has to allow for.
    const auto started = std::chrono::steady_clock::now();
    // Sends n reports one after another and returns how many were accepted. Any other answer must
    // be TooManyRequests, and a missing answer ends the loop, as further requests would only wait
    // in vain.
    auto send = [&](ServerTestClient& c, int n) {
        int ok = 0;
        for (int i = 0; i < n; ++i) {
            const auto reply = c.Ask(report);
            if (!reply) {
                ADD_FAILURE() << "no answer";
                break;
            }
            if ((*reply)["status"] == "ok") {
                ++ok;
            } else {
                EXPECT_EQ((*reply)["result"]["err"], "TooManyRequests");
            }
        }
        return ok;
    };
    auto first = NewClient("127.0.5.1");
    EXPECT_EQ(send(*first, 15), 10) << "ten at once from one connection";
    // Three more connections of the address share what is left of its thirty.
    int fromAddress = 10;
    std::vector<std::unique_ptr<ServerTestClient>> more;
    for (int i = 0; i < 3; ++i) {
        more.push_back(NewClient("127.0.5.1"));
        fromAddress += send(*more.back(), 10);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Forty are wanted in all: 10 accepted from the first connection and 30 more asked for. The
    // five refused by the first connection's own limit must not use up the address's share, or
    // only 15 would remain and the sum would stop at 25.
    EXPECT_GE(fromAddress, 30);
    EXPECT_LE(fromAddress, 30 + static_cast<int>(seconds * GameService::feedbackPerSecondPerAddress))
        << "the address refills slowly";
    auto other = NewClient("127.0.5.2");
    EXPECT_EQ(send(*other, 1), 1) << "another address has its own";

    // What was accepted is stored, in batches.
    m_Store->Flush();
    ServerDatabase db(DatabasePath());
    // The extra one is the report from the second address. Refused reports must leave no row.
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM feedback WHERE id >= ?1", 0),
              (std::vector<std::vector<std::string>>{{std::to_string(fromAddress + 1)}}));
}

TEST_F(ServerFixture, EveryAcceptedSettlementIsLoggedOnOneLine) {
    auto log = std::make_shared<engine::CapturingLogSink>();
    engine::ScopedLogSink scope(log);
    StartServer();
    auto client = NewClient();
    json account = Login(*client, "device-a");
    auto settlementLines = [&] {
        std::vector<std::string> out;
        for (const auto& line : log->Lines()) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // test for the prefix.
            if (line.text.rfind("settlement ", 0) == 0) out.push_back(line.text);
        }
        return out;
    };

    json refused = Settlement(account, kMd5Thunder, "Thunder", 950, 1000);
    refused["token"] = std::string(32, '0');
    ASSERT_EQ(client->Ask(refused).value_or(json())["status"], "err");
    EXPECT_TRUE(settlementLines().empty()) << "only accepted reports";

    // The title carries everything that could break or imitate a log line: quotes, a backslash, a
    // line feed followed by a made-up settlement entry, a carriage return, DEL, and the Unicode
    // line breaks U+0085 and U+2028.
    const std::string title = "Say \"hi\" \\ now\nsettlement title=\"forged\"\r\x7f\u0085\u2028!";
    ASSERT_EQ(client->Ask(Settlement(account, kMd5Thunder, title, 950, 1000)).value_or(json())["status"],
              "ok");
    // Comparing the whole list also proves that there is just one entry. In the raw string the
    // escapes are literal text, so the log must hold a backslash and the letters after it, not the
    // characters themselves. The ordinary literal that follows is joined to it, with the fixed
    // counts of the Settlement helper.
    EXPECT_EQ(
        settlementLines(),
        std::vector<std::string>{
            R"(settlement title="Say \"hi\" \\ now\x0Asettlement title=\"forged\"\x0D\x7F\u0085\u2028!")"
            " perfect=280 good=15 miss=5 maxcombo=300 score=950"});
}

}  // namespace servertest
