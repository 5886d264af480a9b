// The server's own rules: grades as the results screen works them out, levels from experience,
// and the readers of request members.
#include <gtest/gtest.h>

#include "server/GameService.h"
#include "server/ServerJson.h"
#include "server/ServerRecords.h"

namespace {

const std::vector<std::pair<std::string, int>> kThresholds = {
    {"SS", 95}, {"S", 90}, {"A", 80}, {"B", 70}, {"C", 0}};

TEST(GameService, GradesTheShareOfFullCredit) {
    struct Case {
        int64_t score, fullCredit;
        const char* grade;
        const char* why;
    };
    const Case cases[] = {
        {950, 1000, "SS", "exactly the SS threshold"},
        {9495, 10000, "SS", "94.95 % rounds to 95"},
        {9445, 10000, "S", "94.45 % rounds to 94"},
        {8999, 10000, "S", "89.99 % rounds up to 90"},
        {700, 1000, "B", "exactly B"},
        {100, 1000, "C", "below every threshold but C"},
        {1200, 1000, "SS", "per-hit rounding can pass full credit"},
        {500, 0, "C", "no full credit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GameService::Grade(c.score, c.fullCredit, kThresholds), c.grade);
    }
    EXPECT_EQ(GameService::Grade(10, 1000, {{"SS", 95}, {"C", 50}}), "C") << "none reached gives C";
    EXPECT_EQ(GameService::ExpGain("SS", true), 0) << "assisted runs earn nothing";
}

TEST(GameService, ExperienceCarriesOverLevels) {
    struct Case {
        int level, exp, gain;
        int wantLevel, wantExp, wantUpgrad;
        const char* why;
    };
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
        a.upgradExp = server::ExpForLevel(c.level);
        server::AddExperience(a, c.gain);
        EXPECT_EQ(a.level, c.wantLevel);
        EXPECT_EQ(a.exp, c.wantExp);
        EXPECT_EQ(a.upgradExp, c.wantUpgrad);
    }
}

TEST(ServerJson, ReadsNumbersGivenAsNumbersOrDigitTexts) {
    const auto j = nlohmann::json::parse(
        R"({"a":97,"b":"97","c":97.0,"d":97.5,"e":"9x","f":true,"g":"","h":-3,"i":"123.25"})");
    EXPECT_EQ(server::JsonInt(j, "a"), 97);
    EXPECT_EQ(server::JsonInt(j, "b"), 97);
    EXPECT_EQ(server::JsonInt(j, "c"), 97);
    EXPECT_EQ(server::JsonInt(j, "d"), std::nullopt);
    EXPECT_EQ(server::JsonInt(j, "e"), std::nullopt);
    EXPECT_EQ(server::JsonInt(j, "f"), std::nullopt);
    EXPECT_EQ(server::JsonInt(j, "g"), std::nullopt);
    EXPECT_EQ(server::JsonInt(j, "h"), -3);
    EXPECT_EQ(server::JsonInt(j, "missing"), std::nullopt);
    EXPECT_EQ(server::JsonNumber(j, "i"), 123.25);
    EXPECT_EQ(server::JsonNumber(j, "e"), std::nullopt);
}

TEST(ServerJson, ClipsWithoutCuttingACharacter) {
    EXPECT_EQ(server::ClipUtf8("abc", 5), "abc");
    EXPECT_EQ(server::ClipUtf8("ab\xE5\xA4\x9C", 4), "ab") << "a 3-byte character is left out whole";
    EXPECT_EQ(server::ClipUtf8("ab\xE5\xA4\x9C", 5), "ab\xE5\xA4\x9C");
    EXPECT_TRUE(server::NestingWithin(R"({"a":"[[[[[[","b":[[1]]})", 3))
        << "brackets in strings do not count";
    EXPECT_FALSE(server::NestingWithin("[[[[1]]]]", 3));
    EXPECT_TRUE(server::NestingWithin(R"({"a":"\"[[[["})", 1)) << "an escaped quote does not end the string";
}

}  // namespace
