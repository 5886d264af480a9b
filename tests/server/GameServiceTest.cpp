// The server's own rules: grades as the results screen works them out, levels from experience,
// the readers of request members, and accounts: a mobile number bound on another device is given
// only for the code the server sends, and one device's logins never end another's.
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "net/FrameCodec.h"
#include "net/ServerFrame.h"
#include "server/AllocationMeter.h"
#include "server/GameConnection.h"
#include "server/GameService.h"
#include "server/ServerJson.h"
#include "server/ServerRecords.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "support/GradeCases.h"
#include "support/TestApp.h"

namespace {

// Whole percents of full credit, highest first, with C at 0 so that a share under 70 still finds
// an entry. With this table a share of 94.95 % fails 95 and passes 90, which makes it an S.
const std::vector<std::pair<std::string, int>> kThresholds = {
    {"SS", 95}, {"S", 90}, {"A", 80}, {"B", 70}, {"C", 0}};

// Every case but the last is a share worked out by hand and set at or near a threshold. The last
// has a full credit of 0, where no share exists, and expects the lowest grade instead of a
// division by zero.
TEST(GameService, GradesTheShareOfFullCredit) {
    struct Case {
        int64_t score, fullCredit;
        const char* grade;
        const char* why;
    };
    // A share must reach a threshold in full: 9495 of 10000 is 94.95 %, and rounding it to 95
    // before the comparison would turn the expected S into SS. Shares above 100 %, such as 1200 of
    // 1000, are valid input and take the top grade.
    const Case cases[] = {
        {950, 1000, "SS", "exactly the SS threshold"},
        {9495, 10000, "S", "94.95 % is short of 95"},
        {9445, 10000, "S", "94.45 %"},
        {8999, 10000, "A", "89.99 % is short of 90"},
        {700, 1000, "B", "exactly B"},
        {100, 1000, "C", "below every threshold but C"},
        {1200, 1000, "SS", "per-hit rounding can pass full credit"},
        {500, 0, "C", "no full credit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GameService::Grade(c.score, c.fullCredit, kThresholds), c.grade);
    }
    // 10 of 1000 is 1 %, below even the 50 that this table asks for C, so the result cannot come
    // from a table entry that was reached.
    EXPECT_EQ(GameService::Grade(10, 1000, {{"SS", 95}, {"C", 50}}), "C") << "none reached gives C";
    EXPECT_EQ(GameService::ExpGain("SS", true), 0) << "assisted runs earn nothing";
}

// These cases and their thresholds come from a shared support header, not from the table above, so
// a change to the grading rule has to agree with both sets.
TEST(GameService, GradesLikeTheResultsScreenAtEachThreshold) {
    for (const auto& c : gradecases::kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GameService::Grade(c.score, c.fullCredit, gradecases::kThresholds), c.grade);
    }
}

// Experience is kept as the remainder within the current level, and a gain is carried upwards
// until it no longer fills the bar. In these cases the bar is 100 times the level: 100 at level 1,
// 300 at level 3.
TEST(GameService, ExperienceCarriesOverLevels) {
    struct Case {
        int level, exp, gain;
        int wantLevel, wantExp, wantUpgrad;
        const char* why;
    };
    // The third case traced: 90 + 320 = 410, less 100 for level 1 leaves 310, less 200 for level 2
    // leaves 110 at level 3. At level 999, 99890 + 50 would be 99940, but it is held at the bar of
    // 99900 and the level does not move.
    const Case cases[] = {
        {1, 0, 60, 1, 60, 100, "below the next level"},
        {1, 90, 10, 2, 0, 200, "exactly the next level"},
        {1, 90, 320, 3, 110, 300, "two levels at once"},
        {999, 99890, 50, 999, 99900, 99900, "the top level stops at a full bar"},
        {3, 10, 0, 3, 10, 300, "nothing gained"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server::STAccount a;
        a.level = c.level;
        a.exp = c.exp;
        // The account must start with the bar that fits its level. AddExperience has to renew it
        // on each level gained, which the last check of the loop looks at.
        a.upgradExp = server::ExpForLevel(c.level);
        server::AddExperience(a, c.gain);
        EXPECT_EQ(a.level, c.wantLevel);
        EXPECT_EQ(a.exp, c.wantExp);
        EXPECT_EQ(a.upgradExp, c.wantUpgrad);
    }
}

// A member that is not wholly a number reads as absent, so a caller can tell a bad or missing
// value from a real 0.
TEST(ServerJson, ReadsNumbersGivenAsNumbersOrDigitTexts) {
    const auto j = nlohmann::json::parse(
        R"({"a":97,"b":"97","c":97.0,"d":97.5,"e":"9x","f":true,"g":"","h":-3,"i":"123.25"})");
    EXPECT_EQ(server::JsonInt(j, "a"), 97);
    EXPECT_EQ(server::JsonInt(j, "b"), 97);
    // 97.0 is stored as a floating-point value but has no fraction, so it still counts as an
    // integer; 97.5 is refused, not truncated to 97.
    EXPECT_EQ(server::JsonInt(j, "c"), 97);
    EXPECT_EQ(server::JsonInt(j, "d"), std::nullopt);
    // Digits followed by other text are refused as a whole, not read as 9.
    EXPECT_EQ(server::JsonInt(j, "e"), std::nullopt);
    // A JSON true must not pass as 1.
    EXPECT_EQ(server::JsonInt(j, "f"), std::nullopt);
    EXPECT_EQ(server::JsonInt(j, "g"), std::nullopt);
    EXPECT_EQ(server::JsonInt(j, "h"), -3);
    EXPECT_EQ(server::JsonInt(j, "missing"), std::nullopt);
    // 123.25 has an exact binary form, so comparing it with == is sound here.
    EXPECT_EQ(server::JsonNumber(j, "i"), 123.25);
    EXPECT_EQ(server::JsonNumber(j, "e"), std::nullopt);
}

// Both helpers work on raw bytes: the clip limit counts bytes, not characters, and the nesting
// check follows brackets and quotes in the text without needing a parsed document.
TEST(ServerJson, ClipsWithoutCuttingACharacter) {
    EXPECT_EQ(server::ClipUtf8("abc", 5), "abc");
    // The text is 5 bytes long: two letters and one 3-byte character. A limit of 4 falls inside
    // that character, so the result goes back to 2 bytes, since a partial sequence would be
    // invalid UTF-8.
    EXPECT_EQ(server::ClipUtf8("ab\xE5\xA4\x9C", 4), "ab") << "a 3-byte character is left out whole";
    // The object counts as one level and the two arrays inside it as two more, which is exactly
    // the 3 allowed. Counting the six brackets inside the string would go past it.
    EXPECT_EQ(server::ClipUtf8("ab\xE5\xA4\x9C", 5), "ab\xE5\xA4\x9C");
    EXPECT_TRUE(server::NestingWithin(R"({"a":"[[[[[[","b":[[1]]})", 3))
        << "brackets in strings do not count";
    EXPECT_FALSE(server::NestingWithin("[[[[1]]]]", 3));
    EXPECT_TRUE(server::NestingWithin(R"({"a":"\"[[[["})", 1)) << "an escaped quote does not end the string";
}

// A small frame can inflate to a huge text, so the limit has to act while inflating, not on the
// finished result. The test checks both memory and work for a text far past the limit, then a text
// of exactly the limit.
TEST(ServerJson, ARequestInflatesNoFurtherThanTheLimit) {
    constexpr const char* key = "TestKey-16-bytes";
    const size_t limit = server::GameConnection::maxRequestText;
    // Builds a valid request of exactly textBytes bytes; the 2 stands for the closing quote and
    // brace. textBytes must be at least the head plus 2, as the subtraction is unsigned.
    const auto request = [](size_t textBytes) {
        const std::string head = R"({"func":"FeedbackError","clientErr":")";
        return head + std::string(textBytes - head.size() - 2, 'a') + R"("})";
    };
    // A frame of some 30 KB that inflates to 16 MiB.
    const auto bomb = ServerFrame::EncodeOutboundPayload(key, request(size_t{16} << 20));
    ASSERT_TRUE(bomb);
    // The payload has to fit the outbound frame limit, or the refusal below could be put down to
    // its size instead of to what it inflates to.
    ASSERT_LE(bomb->size(), ServerFrame::maxOutboundPayload);
    const char* reason = nullptr;
    FrameCodec codec;
    {
        // The inner scope keeps the meter to the decoding alone, so the 16 MiB text built above
        // does not count towards the peak.
        servertest::AllocationMeter meter;
        EXPECT_FALSE(server::DecodeRequest(codec, key, *bomb, limit, 32, reason));
        EXPECT_LT(meter.Peak(), 2 * limit) << "inflating stops at the limit";
    }
    // The codec's own state shows that the cap ended the decoding, which the reason text alone
    // would not tell from a damaged frame.
    EXPECT_TRUE(codec.LastReachedCap());
    // One byte past the limit is allowed, because producing it is how an oversized text is told
    // from one that ends exactly at the limit.
    EXPECT_LE(codec.LastInflated(), limit + 1) << "the work stops there too";
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, "it sent a frame that does not decode");

    // The limit is inclusive. The same codec is used again, so this also shows that a refused
    // frame leaves nothing behind that spoils the next one.
    const auto fits = ServerFrame::EncodeOutboundPayload(key, request(limit));
    ASSERT_TRUE(fits);
    const auto decoded = server::DecodeRequest(codec, key, *fits, limit, 32, reason);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)["func"], "FeedbackError");
}

using json = nlohmann::json;
constexpr const char* kMobile = "13800001111";

// The handlers on a database of their own, with a clock the test moves and the log it reads the
// verification codes from.
class AccountService : public ::testing::Test {
protected:
    // The store is opened in the body, when every member already exists, and the service is built
    // last because it works on that store. The clock is a lambda that reads `now` at each call, so
    // adding to `now` in a test moves the service's time at once.
    AccountService() {
        std::string error;
        store = ServerStore::Open(dir / "s.db", error);
        EXPECT_TRUE(store) << error;
        service = std::make_unique<GameService>(settings, *store, [this] { return now; });
    }

    // Gives the first reply only and drops any that follow; no reply at all becomes a null value.
    // The trip through text leaves the test with what a reader of the sent JSON would see.
    json Ask(GameSession& session, const json& request) {
        const auto replies = service->Handle(session, request);
        return replies.empty() ? json() : json::parse(replies.front().dump());
    }
    // The whole Login reply.
    json Login(GameSession& session, const std::string& uuid, const std::string& mobile = kMobile) {
        return Ask(session, {{"func", "Login"}, {"UUID", uuid}, {"mobile", mobile}, {"version", "010"}});
    }
    // Members in `more` are laid over the basic ones, so a test can add arguments or replace the
    // userID or token.
    static json Request(const std::string& func, const json& account, json more = json::object()) {
        json r = {{"func", func}, {"userID", account["uid"]}, {"token", account["token"]}};
        r.update(more);
        return r;
    }
    // Folds success and failure into one string, so that a single comparison checks either
    // outcome.
    static std::string Err(const json& reply) {
        return reply["status"] == "ok" ? "ok" : reply["result"]["err"];
    }
    // The code of the last "verification code" line of the log, which names the number masked only.
    std::optional<int> LastCode() const {
        std::optional<int> code;
        const std::string head = "server: verification code ";
        for (const auto& l : log->Lines()) {
            if (l.text.rfind(head, 0) != 0) continue;
            EXPECT_NE(l.text.find("(mobile *********11)"), std::string::npos) << l.text;
            const std::string digits = l.text.substr(head.size(), 6);
            EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << l.text;
            // Leading zeros are lost here: 004217 becomes 4217 and is sent back in that form. The
            // tests therefore depend on codes being compared by value, not digit by digit.
            code = std::stoi(digits);
        }
        return code;
    }
    // Asks for a code and sends it (or `wrong` instead); the reply to the code.
    json AskAndSendCode(GameSession& session, const json& account, bool wrong = false) {
        EXPECT_EQ(Err(Ask(session, Request("RequestVerifyCode", account, {{"mobile", kMobile}}))), "ok");
        const auto code = LastCode();
        EXPECT_TRUE(code);
        // Adding 1 modulo 1000000 gives a code that surely differs and stays within six digits:
        // 999999 becomes 0.
        const int sent = wrong ? (code.value_or(0) + 1) % 1000000 : code.value_or(0);
        return Ask(session,
                   Request("RequestVerify", account, {{"mobile", kMobile}, {"code", std::to_string(sent)}}));
    }

    // Order matters among these members: the sink exists before the scope that installs it, and
    // the log is captured before the service is built. Destruction runs backwards, so the service
    // goes before its store, and the store before the folder that holds its file.
    std::shared_ptr<engine::CapturingLogSink> log = std::make_shared<engine::CapturingLogSink>();
    engine::ScopedLogSink logScope{log};
    testsupport::TempDir dir;
    ServerSettings settings = ServerSettings::Defaults("TestKey-16-bytes");
    std::unique_ptr<ServerStore> store;
    GameService::Clock::time_point now = GameService::Clock::now();
    std::unique_ptr<GameService> service;
};

// Follows one account through the whole exchange: the owner earns something, a second device sees
// a bare account and is refused its data, and the right code then opens it.
TEST_F(AccountService, AnotherDevicesNumberGivesItsAccountOnlyForTheCode) {
    GameSession owner;
    const json first = Login(owner, "device-a");
    ASSERT_EQ(first["status"], "ok");
    EXPECT_EQ(first["isVerifyCode"], false) << "the number is the account's own device's";
    const json account = first["result"];
    // Earns the 60 experience that must stay hidden from the second device until the code is
    // accepted. It is less than the 100 that level 1 needs, so it shows up as plain experience and
    // not as a level.
    json played = Request("Settlement", account,
                          {{"md5", "0123456789ABCDEF0123456789ABCDEF"},
                           {"fullCredit", 1000},
                           {"score", 960},
                           {"feverScore", 0},
                           {"gameTime", 60},
                           {"maxComboNum", 10},
                           {"perfectNum", 10},
                           {"goodNum", 0},
                           {"missNum", 0},
                           {"title", "Thunder"}});
    ASSERT_EQ(Err(Ask(owner, played)), "ok");

    GameSession stranger;
    const json pending = Login(stranger, "device-b");
    ASSERT_EQ(pending["status"], "ok");
    EXPECT_EQ(pending["isVerifyCode"], true);
    const json held = pending["result"];
    EXPECT_EQ(held["uid"], account["uid"]);
    EXPECT_EQ(held["exp"], 0) << "nothing of the account before the code";
    // The record is JSON text inside a JSON string, hence the second parse.
    EXPECT_EQ(json::parse(held["record"].get<std::string>())["SS"], 0);

    struct Case {
        const char* func;
        std::string want;
    };
    // The token handed out before the code is good for configuration and package lists, but not
    // for reading or changing the account.
    const Case before[] = {{"GetUserData", "TokenInvalid"}, {"StartGame", "TokenInvalid"},
                           {"Settlement", "TokenInvalid"},  {"GetRankList", "TokenInvalid"},
                           {"GetGameConfig", "ok"},         {"GetSongPackageInfo", "ok"}};
    for (const auto& c : before) {
        SCOPED_TRACE(c.func);
        // Comparing with a std::string compares the text; two char pointers would compare
        // addresses. Settlement reuses the body that was accepted from the owner, so only the
        // token can be the cause of the refusal.
        json r = c.func == std::string("Settlement") ? played : Request(c.func, held);
        r["userID"] = held["uid"];
        // The reused body still carries the owner's valid token, which would let the request
        // through if it were not replaced.
        r["token"] = held["token"];
        EXPECT_EQ(Err(Ask(stranger, r)), c.want);
    }
    // A refused number must not start the one-minute wait either, because the next step asks for a
    // code without moving the clock.
    EXPECT_EQ(Err(Ask(stranger, Request("RequestVerifyCode", held, {{"mobile", "13900002222"}}))),
              "InvalidArgument")
        << "only the account's own number";

    EXPECT_EQ(Err(AskAndSendCode(stranger, held, true)), "IncorrectVerifyCode");
    // Passes the one-minute wait, which a wrong attempt does not lift.
    now += std::chrono::seconds(61);
    const json verified = AskAndSendCode(stranger, held);
    ASSERT_EQ(Err(verified), "ok");
    EXPECT_EQ(verified["result"]["exp"], 60);
    // The token given at login is raised to full rights, not exchanged, so the client can go on
    // using the one it holds.
    EXPECT_EQ(verified["result"]["token"], held["token"]);
    EXPECT_EQ(Err(Ask(stranger, Request("GetUserData", held))), "ok");

    for (const auto& line : log->Lines()) EXPECT_EQ(line.text.find(kMobile), std::string::npos) << line.text;

    // The device is known now: its next login needs no code.
    GameSession later;
    const json again = Login(later, "device-b");
    EXPECT_EQ(again["isVerifyCode"], false);
    EXPECT_EQ(again["result"]["exp"], 60);
}

// One clock drives three limits: the wait between codes, the number of attempts and the lifetime.
// Each step moves it just far enough to separate one limit from the others.
TEST_F(AccountService, CodesExpireTakeFewAttemptsAndComeOncePerMinute) {
    GameSession owner, stranger;
    Login(owner, "device-a");
    const json held = Login(stranger, "device-b")["result"];
    const json ask = Request("RequestVerifyCode", held, {{"mobile", kMobile}});
    // Sends the code as a JSON number, while AskAndSendCode sends it as text; both forms have to
    // be accepted.
    auto send = [&](int code) {
        return Err(Ask(stranger, Request("RequestVerify", held, {{"mobile", kMobile}, {"code", code}})));
    };

    ASSERT_EQ(Err(Ask(stranger, ask)), "ok");
    EXPECT_EQ(Err(Ask(stranger, ask)), "TooManyRequests") << "one code a minute";
    now += std::chrono::seconds(61);
    ASSERT_EQ(Err(Ask(stranger, ask)), "ok");
    const int code = LastCode().value();
    // Each attempt uses a different value, and none equals the real code as long as there are
    // fewer than 1000000 attempts.
    for (int i = 0; i < server::VerifyCodeBook::attempts; ++i)
        EXPECT_EQ(send((code + 1 + i) % 1000000), "IncorrectVerifyCode");
    EXPECT_EQ(send(code), "VerifyCodeExpired") << "its attempts are spent";
    EXPECT_EQ(Err(Ask(stranger, ask)), "TooManyRequests") << "a spent code does not shorten the wait";

    now += std::chrono::seconds(61);
    ASSERT_EQ(Err(Ask(stranger, ask)), "ok");
    // Moves to exactly the end of the lifetime, which already counts as expired. The request that
    // follows is granted without another step, so the lifetime must also cover the one-minute
    // wait.
    now += server::VerifyCodeBook::lifetime;
    EXPECT_EQ(send(LastCode().value()), "VerifyCodeExpired");
    ASSERT_EQ(Err(Ask(stranger, ask)), "ok");
    EXPECT_EQ(send(LastCode().value()), "ok");
}

// Room for tokens is counted per device. With one shared count for the account, repeated logins on
// one device, or by someone who merely knows the number, would push out everyone else's.
TEST_F(AccountService, LoginsOnOneDeviceNeverEndAnotherDevicesToken) {
    GameSession owner, second;
    const json ownerAccount = Login(owner, "device-a")["result"];
    const json secondAccount = Login(second, "device-b")["result"];
    ASSERT_EQ(Err(AskAndSendCode(second, secondAccount)), "ok");

    json newest;
    // Three times the allowance makes sure that the first device's oldest token is gone. device-c
    // never sends a code, so each of its logins stays pending, and none may take a place from the
    // verified devices.
    for (int i = 0; i < 3 * ServerStore::tokensPerDevice; ++i) {
        GameSession s;
        newest = Login(s, "device-a")["result"];
        GameSession attacker;
        EXPECT_EQ(Login(attacker, "device-c")["isVerifyCode"], true);
    }
    // This session never logged in, so the answers depend only on the token inside each request.
    GameSession check;
    EXPECT_EQ(Err(Ask(check, Request("GetUserData", secondAccount))), "ok") << "the verified device's token";
    EXPECT_EQ(Err(Ask(check, Request("GetUserData", newest))), "ok");
    EXPECT_EQ(Err(Ask(check, Request("GetUserData", ownerAccount))), "TokenInvalid")
        << "a device's own older tokens still make way for its new ones";
}

}  // namespace
