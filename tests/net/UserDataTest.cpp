// The account state: the fresh installation's values, and account data taken all or nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "net/UserData.h"
#include "support/TestApp.h"

namespace {

using nlohmann::json;

// A complete account that SetUserData takes as it stands, so a refusal in a test comes from the
// one member that test changes. It mixes plain numbers with digit text such as "1500", and the
// record is itself JSON text inside a string.
json Account() {
    return json{{"uid", 1024},
                {"token", "tok-new"},
                {"mobile", "13800001111"},
                {"nickname", "鼓手"},
                {"exp", "1500"},
                {"level", 3},
                {"upgradExp", 2000},
                {"record", R"({"SS":1,"S":"2","A":3,"B":4,"C":5,"accurate":96,"stable":"88"})"}};
}

// The state a test starts from: an earlier account with a record of its own.
void SeedOldAccount() {
    // UserData is static, so the reset clears what an earlier table row left in fields not set
    // below, such as nickname and level. The values that follow all differ from those in
    // Account(), which makes a partly taken account visible.
    UserData::Reset();
    UserData::userID = 7;
    UserData::token = "tok-old";
    UserData::mobile = "old";
    UserData::exp = 10;
    UserData::playerRecord = PlayerRecord{9, 9, 9, 9, 9, 50, 50};
}

class UserDataTest : public ::testing::Test {
protected:
    // The static state outlives the fixture, so it is reset even after a failed assertion. The
    // destructor body runs before the members go, so app still exists during the reset.
    ~UserDataTest() override { UserData::Reset(); }
    testsupport::TestApp app;
};

}  // namespace

TEST_F(UserDataTest, AFreshInstallationIsSignedOut) {
    UserData::Reset();
    EXPECT_EQ(UserData::channel, "Ch_Normal");
    EXPECT_TRUE(UserData::isVerifyCode);
    EXPECT_TRUE(UserData::versionToReview);
    EXPECT_FALSE(UserData::verUpdateFlag);
    EXPECT_TRUE(UserData::mobile.empty());
    EXPECT_TRUE(UserData::token.empty());
    EXPECT_EQ(UserData::userID, 0);
    EXPECT_TRUE(UserData::clientConfig.is_null()) << "no update check answered yet";
    EXPECT_EQ(UserData::playerRecord, PlayerRecord{});
}

TEST_F(UserDataTest, AccountDataIsTakenWholeOrNotAtAll) {
    struct Case {
        const char* key;
        json value;  // null: the member is removed
        bool taken;
        PlayerRecord record;  // after the call
        const char* why;
    };
    const PlayerRecord old{9, 9, 9, 9, 9, 50, 50};
    const PlayerRecord fresh{1, 2, 3, 4, 5, 96, 88};
    const Case cases[] = {
        {"uid", "1024", true, fresh, "digit text and number read alike"},
        {"uid", 1024, true, fresh, "a plain number"},
        {"record", "", true, old, "an empty record keeps the old counts"},
        {"level", nullptr, false, old, "a missing member changes nothing, not even the uid"},
        {"exp", 1.5, false, old, "a number that is not whole"},
        {"token", 5, false, old, "a token that is not a text"},
        {"record", "{not json", false, old, "a record that is not JSON"},
        {"record", R"({"SS":1,"S":2,"A":3,"B":4,"C":5,"accurate":96})", false, old,
         "a record without stable"},
        {"uid", "12ab", false, old, "digits only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Seeded again for each row, because a row that is taken leaves the new account behind.
        SeedOldAccount();
        json data = Account();
        if (c.value.is_null()) {
            data.erase(c.key);
        } else {
            data[c.key] = c.value;
        }
        EXPECT_EQ(UserData::SetUserData(data), c.taken);
        // In a refused row the valid members must stay old too: with level removed, uid 1024 is
        // fine by itself, yet userID stays 7.
        EXPECT_EQ(UserData::userID, c.taken ? 1024 : 7);
        EXPECT_EQ(UserData::token, c.taken ? "tok-new" : "tok-old");
        EXPECT_EQ(UserData::exp, c.taken ? 1500 : 10);
        // Compared apart from the taken flag: the row with an empty record takes the uid, token
        // and exp but keeps the old counts of 9.
        EXPECT_EQ(UserData::playerRecord, c.record);
        if (c.taken) {
            EXPECT_EQ(UserData::nickname, "鼓手");
            EXPECT_EQ(UserData::level, 3);
            EXPECT_EQ(UserData::upgradExp, 2000);
        }
    }
    SeedOldAccount();
    EXPECT_FALSE(UserData::SetUserData(json::array())) << "not an object";
    EXPECT_EQ(UserData::userID, 7);
}

TEST_F(UserDataTest, RefusedAccountDataIsLoggedWithoutItsValues) {
    SeedOldAccount();
    json data = Account();
    // Text without digits refuses the account; the log has to name the member in quotes while the
    // token and mobile number appear in no line.
    data["level"] = "three";
    EXPECT_FALSE(UserData::SetUserData(data));
    bool named = false;
    for (const auto& line : app.LogCapture().Lines()) {
        EXPECT_EQ(line.text.find("tok-new"), std::string::npos);
        EXPECT_EQ(line.text.find("13800001111"), std::string::npos);
        named = named || line.text.find("\"level\"") != std::string::npos;
    }
    EXPECT_TRUE(named);
}
