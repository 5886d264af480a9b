// The scoring rules: mapping of the server's configuration, points by judgement and combo, full
// credit and grades.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "engine/Log.h"
#include "game/GameRules.h"
#include "game/GameRulesTestSupport.h"
#include "support/GradeCases.h"

namespace {

using Json = nlohmann::ordered_json;

// GameRules is called through static functions, so the rules a test loads would outlive it. This
// fixture clears them on both sides of each test, which lets a test assume that nothing is
// configured until it calls Take. Log output goes to a capturing sink, so tests can check messages
// as well as values.
class GameRulesTest : public ::testing::Test {
protected:
    void SetUp() override { GameRules::Reset(); }
    void TearDown() override { GameRules::Reset(); }

    // SetGameRules returns an error text on refusal and nullopt on success. A failed ASSERT here
    // leaves only this helper, so the calling test carries on with whatever rules were held
    // before.
    void Take(const Json& config) { ASSERT_EQ(GameRules::SetGameRules(config), std::nullopt); }

    std::shared_ptr<engine::CapturingLogSink> m_Log = std::make_shared<engine::CapturingLogSink>();
    // Members are built in declaration order and this one takes m_Log, so it has to stay below it.
    // GoogleTest builds a new fixture per test, so captured messages do not carry over to the next
    // one.
    engine::ScopedLogSink m_LogScope{m_Log};
};

TEST_F(GameRulesTest, TakesEveryFieldOfTheSample) {
    EXPECT_FALSE(GameRules::IsConfigReceived());
    Take(gametest::SampleGameConfig());
    EXPECT_TRUE(GameRules::IsConfigReceived());
    EXPECT_TRUE(m_Log->Contains(engine::LogType::Log, "Game configuration received"));

    const auto c = GameRules::gameConfig();
    // Widening to double puts int and float fields in one table. The float expectations keep their
    // f suffix because the comparison is exact: 0.1f widened is not the double 0.1.
    const auto D = [](auto v) { return static_cast<double>(v); };
    struct Field {
        const char* name;
        double value;
        double expected;
    };
    const Field fields[] = {
        {"ReduceSpeed", D(c->globalPara.ReduceSpeed), 3},
        {"ReduceSpeedMiss", D(c->globalPara.ReduceSpeedMiss), 10},
        {"Twist", D(c->globalPara.Twist), 2.0f},
        {"TwistRelax", D(c->globalPara.TwistRelax), 0.1f},
        {"Judge.Miss", D(c->Judge.Miss), 150},
        {"Judge.Good", D(c->Judge.Good), 80},
        {"Judge.Perfect", D(c->Judge.Perfect), 40},
        {"Score.Miss", D(c->Score.Miss), 0},
        {"Score.Good", D(c->Score.Good), 50},
        {"Score.Perfect", D(c->Score.Perfect), 100},
        {"Score.FeverGood", D(c->Score.FeverGood), 25},
        {"Score.FeverPerfect", D(c->Score.FeverPerfect), 50},
        {"Settlement.SS", D(c->Settlement.SS), 95},
        {"Settlement.C", D(c->Settlement.C), 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;

    ASSERT_EQ(c->globalPara.TwistList.size(), 3u);
    EXPECT_FLOAT_EQ(c->globalPara.TwistList[2].Twist, 2.5f);
    EXPECT_FLOAT_EQ(c->globalPara.TwistList[2].TwistRelax, 0.2f);

    // The table is compared entry by entry, so the order from highest grade to lowest is checked
    // along with the thresholds.
    const GameRules::SettlementTable order = {{"SS", 95}, {"S", 90}, {"A", 80}, {"B", 70}, {"C", 0}};
    EXPECT_EQ(GameRules::m_Settlement(), order);
}

TEST_F(GameRulesTest, TheServersSampleFileIsTheTestsSample) {
    std::ifstream in(std::string(CHIPFALL_DATA_DIR) + "/server/GameConfig.sample.json");
    ASSERT_TRUE(in) << "data/server/GameConfig.sample.json is missing";
    // Two ordered_json objects are equal only if their keys come in the same order, so moving a
    // key in the file fails this test too.
    EXPECT_EQ(Json::parse(in), gametest::SampleGameConfig());
}

TEST_F(GameRulesTest, TakesTheObjectAsTheServerClientParsesIt) {
    // Plain nlohmann::json keeps its keys sorted, so Settlement arrives here as A, B, C, S, SS.
    // The rules have to find members by key and not by position.
    ASSERT_EQ(GameRules::SetGameRules(nlohmann::json(gametest::ConfigWithPoints(3, 7))), std::nullopt);
    EXPECT_EQ(GameRules::gameConfig()->Score.Perfect, 7);
    EXPECT_EQ(GameRules::gameConfig()->globalPara.TwistList.size(), 3u);
    EXPECT_TRUE(GameRules::SetGameRules(nlohmann::json::array()).has_value());
}

TEST_F(GameRulesTest, BeforeAConfigurationEverythingIsZero) {
    const auto c = GameRules::gameConfig();
    // Readers get a zeroed configuration object before anything is loaded, not a null pointer, so
    // they can read fields without a check.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Judge.Miss, 0);
    EXPECT_EQ(GameRules::GetScore(Judge::Perfect, 1), 0);
    const GameRules::SettlementTable zeros = {{"SS", 0}, {"S", 0}, {"A", 0}, {"B", 0}, {"C", 0}};
    EXPECT_EQ(GameRules::m_Settlement(), zeros);
    EXPECT_EQ(GameRules::GetTwistItem(0), std::nullopt);
}

TEST_F(GameRulesTest, MissingKeysInsideAMemberKeepTheirDefaults) {
    auto c = gametest::SampleGameConfig();
    c["Judge"].erase("Good");
    // The section stays present but loses its four plain values, which then fall back to 3, 10,
    // 2.0 and 0.1 instead of zero. Leaving out the whole section would be refused instead.
    c["globalPara"] = Json{{"TwistList", Json::array({Json{{"Twist", 3.0}}})}, {"Extra", "skipped"}};
    c["Score"].erase("Perfect");
    c["Score"]["perfect"] = 7;  // keys match case included
    c["Unknown"] = Json::array({1, 2});
    Take(c);

    const auto r = GameRules::gameConfig();
    EXPECT_EQ(r->Judge.Good, 0) << "a Judge without Good has a Good window of 0";
    EXPECT_EQ(r->Judge.Perfect, 40);
    EXPECT_EQ(r->Score.Perfect, 0);
    EXPECT_EQ(r->globalPara.ReduceSpeed, 3);
    EXPECT_EQ(r->globalPara.ReduceSpeedMiss, 10);
    EXPECT_FLOAT_EQ(r->globalPara.Twist, 2.0f);
    EXPECT_FLOAT_EQ(r->globalPara.TwistRelax, 0.1f);
    ASSERT_EQ(r->globalPara.TwistList.size(), 1u);
    EXPECT_FLOAT_EQ(r->globalPara.TwistList[0].Twist, 3.0f);
    // A wobble entry without TwistRelax gets 0, not the 0.1 that the enclosing section falls back
    // to.
    EXPECT_FLOAT_EQ(r->globalPara.TwistList[0].TwistRelax, 0.0f);
    // A list that is too short is accepted with a warning; it does not cause a refusal.
    EXPECT_TRUE(m_Log->Contains(engine::LogType::Warning,
                                "Game configuration: TwistList has fewer entries than difficulties; the "
                                "others keep the default track wobble"));
}

TEST_F(GameRulesTest, ABadObjectLeavesThePreviousRules) {
    struct Case {
        const char* why;
        // Each edit receives its own copy of the base object and returns it with one fault, so
        // faults do not pile up from case to case. A lambda without captures converts to this
        // plain function pointer.
        Json (*edit)(Json);
    };
    const Case cases[] = {
        {"not an object", [](Json) { return Json::array(); }},
        {"no Judge",
         [](Json c) {
             c.erase("Judge");
             return c;
         }},
        {"null Score",
         [](Json c) {
             c["Score"] = nullptr;
             return c;
         }},
        {"Settlement not an object",
         [](Json c) {
             c["Settlement"] = 5;
             return c;
         }},
        {"window as text",
         [](Json c) {
             c["Judge"]["Perfect"] = "40";
             return c;
         }},
        {"window with a fraction",
         [](Json c) {
             // Converting 80.5 to int would quietly give 80, so a fraction has to be refused
             // before any conversion.
             c["Judge"]["Good"] = 80.5;
             return c;
         }},
        {"window past 32 bits",
         [](Json c) {
             // 3000000000 is above 2147483647, the largest signed 32-bit value.
             c["Judge"]["Miss"] = 3000000000LL;
             return c;
         }},
        {"negative window",
         [](Json c) {
             c["Judge"]["Miss"] = -1;
             return c;
         }},
        {"negative points",
         [](Json c) {
             c["Score"]["Good"] = -50;
             return c;
         }},
        {"null points",
         [](Json c) {
             // A null value is not the same as a missing key: the missing one keeps its default,
             // the null one refuses the whole object.
             c["Score"]["FeverPerfect"] = nullptr;
             return c;
         }},
        {"threshold as a switch",
         [](Json c) {
             c["Settlement"]["SS"] = true;
             return c;
         }},
        {"drain as text",
         [](Json c) {
             c["globalPara"]["ReduceSpeed"] = "3";
             return c;
         }},
        {"wobble as text",
         [](Json c) {
             c["globalPara"]["Twist"] = "2";
             return c;
         }},
        {"wobble past single precision",
         [](Json c) {
             // The largest finite float is about 3.4e38, so 1e300 fits a double but not the field.
             c["globalPara"]["TwistRelax"] = 1e300;
             return c;
         }},
        {"wobble list not a list",
         [](Json c) {
             c["globalPara"]["TwistList"] = Json::object();
             return c;
         }},
        {"wobble entry not an object",
         [](Json c) {
             c["globalPara"]["TwistList"][1] = 2;
             return c;
         }},
        {"bad value in the last wobble entry",
         [](Json c) {
             // The two entries before this one are valid, so the fault turns up only after part of
             // the list has been read. The rules held must still be untouched.
             c["globalPara"]["TwistList"][2]["Twist"] = "x";
             return c;
         }},
    };
    // Every bad object differs from the rules held in points and in its C threshold, so a part
    // of it taken would show.
    auto base = gametest::ConfigWithPoints(6, 77);
    base["Settlement"]["C"] = 33;
    // These are the rules that must survive every case: Good 5, Perfect 9 and a C threshold of 0,
    // against 6, 77 and 33 in the bad objects.
    Take(gametest::ConfigWithPoints(5, 9));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        // Without clearing, the message of an earlier case could satisfy the log check of this
        // one.
        m_Log->Clear();
        const auto error = GameRules::SetGameRules(k.edit(base));
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(m_Log->Contains(engine::LogType::Error,
                                    "Game configuration refused, the previous rules stay: " + *error));
        EXPECT_EQ(GameRules::gameConfig()->Score.Perfect, 9);
        EXPECT_EQ(GameRules::gameConfig()->globalPara.TwistList.size(), 3u);
        EXPECT_EQ(GameRules::m_Settlement().back().second, 0);
        // Combo 1 has rate 1.0, so the score is exactly the configured 5 points and shows that
        // scoring still uses the old rules.
        EXPECT_EQ(GameRules::GetScore(Judge::Good, 1), 5);
    }
}

TEST_F(GameRulesTest, AFirstBadObjectLeavesNoConfiguration) {
    auto c = gametest::SampleGameConfig();
    c.erase("globalPara");
    EXPECT_TRUE(GameRules::SetGameRules(c).has_value());
    EXPECT_FALSE(GameRules::IsConfigReceived());
}

TEST_F(GameRulesTest, ComboRateByBand) {
    // The pairs sit on both sides of each band edge: 1.0 up to combo 1, 1.1 from 2, then a step at
    // each hundred from 100 to 500, after which the rate stays at 2.0. Zero and negative combos
    // count as the lowest band.
    const std::pair<int, float> cases[] = {
        {-3, 1.0f},  {0, 1.0f},   {1, 1.0f},   {2, 1.1f},   {99, 1.1f},
        {100, 1.3f}, {199, 1.3f}, {200, 1.5f}, {299, 1.5f}, {300, 1.7f},
        {399, 1.7f}, {400, 1.9f}, {499, 1.9f}, {500, 2.0f}, {100000, 2.0f},
    };
    for (const auto& [combo, rate] : cases) EXPECT_EQ(GameRules::GetRate(combo), rate) << "combo " << combo;
}

TEST_F(GameRulesTest, PointsByJudgementAndCombo) {
    struct Case {
        int good, perfect;
        Judge judge;
        int combo;
        int expected;
        const char* why;
    };
    // The score is points times rate in single precision, with halves going to the even integer.
    // Precision matters: in double, 15 x 1.1f is slightly above 16.5 and would give 17, while 25 x
    // 1.9f is slightly below 47.5 and would give 47.
    const Case cases[] = {
        {50, 100, Judge::Good, 1, 50, "Good at combo 1 is exactly the configured points"},
        {50, 100, Judge::Perfect, 1, 100, "Perfect at combo 1"},
        {50, 100, Judge::Perfect, 2, 110, "combo 2 takes rate 1.1"},
        {50, 100, Judge::Perfect, 500, 200, "combo 500 doubles"},
        {50, 100, Judge::Miss, 300, 0, "a Miss scores nothing"},
        {50, 100, Judge::None, 300, 0, "an unmatched hit scores nothing"},
        {1, 3, Judge::Perfect, 200, 4, "4.5 goes to the even 4, not away from zero"},
        {5, 3, Judge::Good, 200, 8, "7.5 goes to the even 8"},
        {15, 3, Judge::Good, 2, 16, "15 x 1.1f is 16.5 in single precision, so 16"},
        {5, 3, Judge::Good, 2, 6, "5 x 1.1f is 5.5 in single precision, so 6"},
        {1, 3, Judge::Perfect, 2, 3, "3 x 1.1f is 3.3000002, so 3"},
        {5, 25, Judge::Perfect, 150, 32, "25 x 1.3f is 32.5, so 32"},
        {5, 25, Judge::Perfect, 450, 48, "25 x 1.9f is 47.5, so 48"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        Take(gametest::ConfigWithPoints(k.good, k.perfect));
        EXPECT_EQ(GameRules::GetScore(k.judge, k.combo), k.expected);
    }
}

TEST_F(GameRulesTest, FeverPointsOnlyWhileFeverIsOn) {
    Take(gametest::SampleGameConfig());
    struct Case {
        Judge judge;
        bool fever;
        int expected;
    };
    // Fever points are a flat amount per judgement, with no combo rate applied, and are zero while
    // fever is off whatever the judgement.
    const Case cases[] = {
        {Judge::Perfect, true, 50}, {Judge::Good, true, 25},    {Judge::Miss, true, 0},
        {Judge::None, true, 0},     {Judge::Perfect, false, 0}, {Judge::Good, false, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(GameRules::GetFeverScore(k.judge, k.fever), k.expected)
            << "judge " << static_cast<int>(k.judge) << " fever " << k.fever;
    }
}

TEST_F(GameRulesTest, FullCreditByBand) {
    struct Case {
        int perfect;
        int chips;
        int expected;
        const char* why;
    };
    // Full credit is a Perfect on each chip with an unbroken combo. For 99 chips the rates add up
    // to 1 + 98 x 1.1 = 108.8, giving 10880 at 100 points; chip 100 adds 1.3 and gives 11010.
    // Rounding happens once, on the total: ten chips at 3 points give 33, while rounding chip by
    // chip would give 3 + 9 x 3 = 30.
    const Case cases[] = {
        {100, 0, 0, "no chips"},
        {100, -4, 0, "a negative count"},
        {37, 1, 37, "one chip is one Perfect"},
        {3, 10, 33, "10.9 x 3 = 32.7, rounded once"},
        {100, 99, 10880, "last chip of the first band"},
        {100, 100, 11010, "first chip of the second band"},
        {100, 500, 75080, "first chip of the last band"},
        {100, 1000, 175080, "the last band adds 2 a chip"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        Take(gametest::ConfigWithPoints(50, k.perfect));
        EXPECT_EQ(GameRules::CalcFullCredit(k.chips), k.expected);
    }
}

TEST_F(GameRulesTest, FullCreditIsTheSumOfTheRatesBandForBand) {
    // The closed form against the plain sum of rates: a wrong band constant shows at once.
    Take(gametest::ConfigWithPoints(50, 100));
    // The sum grows with n, so each pass adds one rate and the check covers every chip count up to
    // 1200, well into the last band.
    double rates = 0;
    for (int n = 1; n <= 1200; ++n) {
        rates += static_cast<double>(GameRules::GetRate(n));
        // The tolerance covers rounding to a whole number and the small error of float rates. A
        // chip counted in the wrong band is off by at least 0.1 x 100 = 10 points, far outside it.
        ASSERT_NEAR(GameRules::CalcFullCredit(n), rates * 100, 1.0) << "chips " << n;
    }
}

TEST_F(GameRulesTest, GradesByShareOfFullCredit) {
    Take(gametest::SampleGameConfig());
    struct Case {
        int score, fullCredit;
        const char* grade;
        const char* why;
    };
    // The share is score x 100 / fullCredit and is not rounded before it meets a threshold, so
    // 94.9 stays S. A full credit of zero or less gives C without looking at the score.
    const Case cases[] = {
        {500, 0, "C", "no full credit"},
        {0, -3, "C", "negative full credit"},
        {95, 100, "SS", "a share equal to the threshold reaches it"},
        {949, 1000, "S", "94.9 % is short of 95"},
        {945, 1000, "S", "94.5 % is short of 95"},
        {899, 1000, "A", "89.9 % is short of 90"},
        {700, 1000, "B", "B at 70"},
        {5, 100, "C", "C at 0"},
        {120, 100, "SS", "more than full credit"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(GameRules::GetGradeStr(k.score, k.fullCredit), k.grade);
    }
}

TEST_F(GameRulesTest, GradesCompareTheShareExactlyAtEachThreshold) {
    auto c = gametest::SampleGameConfig();
    Json table;
    // The table starts as null and becomes an object on the first write by key. The thresholds
    // come from the same header as the cases, so the two have to be changed together.
    for (const auto& [grade, threshold] : gradecases::kThresholds) table[grade] = threshold;
    c["Settlement"] = table;
    Take(c);
    for (const auto& k : gradecases::kCases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(GameRules::GetGradeStr(k.score, k.fullCredit), k.grade);
    }
}

TEST_F(GameRulesTest, GradesReachThresholdsThatHundredthsMiss) {
    // 0.57 * 100 is 56.99999999999999: a share of exactly 57 % still reaches 57.
    auto c = gametest::SampleGameConfig();
    // 58 and 29 are picked for the same reason as 57: 0.58 * 100 and 0.29 * 100 also land just
    // under the whole number in double.
    c["Settlement"] = Json{{"SS", 58}, {"S", 57}, {"A", 29}, {"B", 10}, {"C", 5}};
    Take(c);
    EXPECT_EQ(GameRules::GetGradeStr(58, 100), "SS");
    EXPECT_EQ(GameRules::GetGradeStr(57, 100), "S");
    EXPECT_EQ(GameRules::GetGradeStr(29, 100), "A");
    // C also serves as the floor: 4 % is below its threshold of 5 and still gets C.
    EXPECT_EQ(GameRules::GetGradeStr(4, 100), "C") << "below every threshold";
}

TEST_F(GameRulesTest, WithoutAConfigurationEveryRunIsSS) {
    // With all thresholds at zero, a share of 0 % already reaches SS, the highest grade. The next
    // check shows that a full credit of zero is handled before the thresholds and still gives C.
    EXPECT_EQ(GameRules::GetGradeStr(0, 1), "SS");
    EXPECT_EQ(GameRules::GetGradeStr(0, 0), "C");
}

TEST_F(GameRulesTest, WobbleEntryByDifficulty) {
    Take(gametest::SampleGameConfig());
    EXPECT_EQ(GameRules::GetTwistItem(-1), std::nullopt);
    // The result is an optional, so it is asserted before being dereferenced. Valid indexes are 0
    // to 2 for the three sample entries; -1 and 3 give nullopt.
    ASSERT_TRUE(GameRules::GetTwistItem(0));
    EXPECT_FLOAT_EQ(GameRules::GetTwistItem(0)->Twist, 1.5f);
    ASSERT_TRUE(GameRules::GetTwistItem(2));
    EXPECT_FLOAT_EQ(GameRules::GetTwistItem(2)->TwistRelax, 0.2f);
    EXPECT_EQ(GameRules::GetTwistItem(3), std::nullopt);
}

TEST_F(GameRulesTest, AReaderSeesOneConfigurationNeverAMix) {
    const auto a = gametest::ConfigWithPoints(10, 10);
    auto b = gametest::ConfigWithPoints(20, 20);
    // Setting the windows to 20 ties the Judge section to b's points, so b's points next to a's
    // windows would be noticed as well as unequal points within Score.
    b["Judge"] = Json{{"Miss", 20}, {"Good", 20}, {"Perfect", 20}};
    Take(a);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!stop) {
            // The pointer is fetched once per round and all fields are read through it. Fetching
            // it again for each field could return two different configurations and count a mix
            // that is none.
            const auto c = GameRules::gameConfig();
            const int p = c->Score.Perfect;
            if (c->Score.Good != p || (p == 20 && c->Judge.Perfect != 20)) ++mixed;
        }
    });
    // The first pass loads b because a is already in place, so each pass really changes the rules
    // under the reader.
    for (int i = 0; i < 2000; ++i) Take(i % 2 ? a : b);
    // The flag must be set before the join, or the reader would loop forever. A failed Take
    // returns only from the helper, so this line is still reached and the thread is still joined.
    stop = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
