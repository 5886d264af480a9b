// Per-player statistics: counting judgements, the combo and score, accuracy and stability.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/Log.h"
#include "game/GameRules.h"
#include "game/GameRulesTestSupport.h"
#include "game/PlayerData.h"

namespace {

class PlayerDataTest : public ::testing::Test {
protected:
    // The rules are static state shared by all tests in the program, so they are cleared before
    // and after each one. The log scope is a member, built before SetUp and destroyed after
    // TearDown, so it covers both resets.
    void SetUp() override { GameRules::Reset(); }
    void TearDown() override { GameRules::Reset(); }

    // Sets the points of a Good and a Perfect at rate 1.0; the scoring tests call it before they
    // judge anything. ASSERT_EQ needs a function returning void, and an empty result means the
    // configuration was accepted.
    static void Points(int good, int perfect) {
        ASSERT_EQ(GameRules::SetGameRules(gametest::ConfigWithPoints(good, perfect)), std::nullopt);
    }

    // Keeps the configuration log lines out of the test output.
    engine::ScopedLogSink m_LogScope{std::make_shared<engine::CapturingLogSink>()};
};

TEST_F(PlayerDataTest, AFreshPlayerShowsZeroEverywhere) {
    const PlayerData p;
    const int counts[] = {p.fullCredit, p.score,   p.feverScore,  p.combo,           p.perfectNum,
                          p.goodNum,    p.missNum, p.maxComboNum, p.m_HitOffsetCount};
    for (int v : counts) EXPECT_EQ(v, 0);
    const float measures[] = {p.m_HitOffsetSum, p.m_HitVariance, p.m_Accurate, p.m_Stable};
    for (float v : measures) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(p.m_HitOffset.empty());
    EXPECT_TRUE(p.HitChipList().empty());
}

TEST_F(PlayerDataTest, CountsJudgementsComboAndScore) {
    const Judge P = Judge::Perfect, G = Judge::Good, M = Judge::Miss;
    struct Case {
        std::vector<Judge> judgements;
        int perfect, good, miss, combo, maxCombo, score;
        const char* why;
    };
    // The combo is raised before the hit is scored, so the second hit in a row already gets rate
    // 1.1. In the long row the first Perfect gives 100 and the next six give 110 each. The Miss
    // then sets the combo to 0, and the Good after it is at combo 1 again and gives a plain 50,
    // for 810 in total.
    const Case cases[] = {
        {{P}, 1, 0, 0, 1, 1, 100, "the first hit scores at combo 1"},
        {{G, P}, 1, 1, 0, 2, 2, 50 + 110, "the second hit scores at combo 2"},
        {{P, P, P, P, P, P, P, M, G},
         7,
         1,
         1,
         1,
         7,
         100 + 6 * 110 + 50,
         "a Miss ends the combo, keeps the maximum, and the next Good scores at rate 1.0"},
        {{M, M}, 0, 0, 2, 0, 0, 0, "Misses score nothing"},
    };
    Points(50, 100);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        // A new player for each row, because the counts and the combo add up over calls.
        PlayerData p;
        for (Judge j : k.judgements) p.CalculatePlayerScore(j);
        EXPECT_EQ(p.perfectNum, k.perfect);
        EXPECT_EQ(p.goodNum, k.good);
        EXPECT_EQ(p.missNum, k.miss);
        EXPECT_EQ(p.combo, k.combo);
        EXPECT_EQ(p.maxComboNum, k.maxCombo);
        EXPECT_EQ(p.score, k.score);
        EXPECT_EQ(p.feverScore, 0) << "fever points are the play logic's";
    }
}

// At 3 points the rate 1.1 gives 3.3. Rounded hit by hit that is 3 each, so ten hits make 30. Full
// credit sums first, 3 + 9 * 3.3 = 32.7, and rounds to 33, so a faultless run need not score
// exactly the full credit.
TEST_F(PlayerDataTest, EachHitIsRoundedOnItsOwnWhileFullCreditIsRoundedOnce) {
    Points(1, 3);
    PlayerData p;
    for (int i = 0; i < 10; ++i) p.CalculatePlayerScore(Judge::Perfect);
    EXPECT_EQ(p.score, 3 + 9 * 3);
    EXPECT_EQ(GameRules::CalcFullCredit(10), 33);
}

TEST_F(PlayerDataTest, TheHundredthHitTakesTheNextRate) {
    Points(1, 10);
    PlayerData p;
    for (int i = 0; i < 100; ++i) p.CalculatePlayerScore(Judge::Perfect);
    // Hit 1 gives 10, hits 2 to 99 give 11 each and hit 100 gives 13, which makes 1101. The new
    // rate applies to the hundredth hit itself, not from the one after it.
    EXPECT_EQ(p.score, 10 + 98 * 11 + 13);
}

TEST_F(PlayerDataTest, TheScoreNeverWraps) {
    Points(1, 2000000000);
    PlayerData p;
    // The second hit is worth 2.2 billion at rate 1.1, more than an int can hold even by itself.
    // The score stops at the maximum, and the third hit leaves it there.
    for (int i = 0; i < 3; ++i) p.CalculatePlayerScore(Judge::Perfect);
    EXPECT_EQ(p.score, std::numeric_limits<int>::max());
}

TEST_F(PlayerDataTest, AccuracyIsOneMinusTheMeanSquaredErrorOverTenThousand) {
    struct Case {
        std::vector<float> errors;
        float accurate;
        const char* why;
    };
    // The result is 100 * (1 - mean of the squared errors / 10000), held at 0 or above. For 30 and
    // -40 the mean is (900 + 1600) / 2 = 1250, which gives 87.5. Squaring removes the sign, so
    // early and late errors weigh the same.
    const Case cases[] = {
        {{0}, 100, "perfect timing"},
        {{-50}, 75, "50 ms early"},
        {{100}, 0, "an RMS error of 100 ms is the floor"},
        {{99}, 1.99f, "just inside the floor"},
        {{150}, 0, "beyond the floor stays 0, not negative"},
        {{30, -40}, 87.5f, "the mean of 900 and 1600"},
        {{100, 0}, 50, "the mean, not the last error"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        PlayerData p;
        for (float e : k.errors) p.CalcAccurate(e);
        EXPECT_NEAR(p.m_Accurate, k.accurate, 1e-4);
        EXPECT_EQ(p.m_HitOffsetCount, static_cast<int>(k.errors.size()));
    }
}

TEST_F(PlayerDataTest, StabilityIsTheMeanDistanceFromTheEarliestErrorOverFourHundred) {
    struct Case {
        std::vector<float> errors;
        float stable;
        const char* why;
    };
    // The distances from the earliest error are summed and divided by one less than the number of
    // errors, then taken as 100 * (1 - average / 400), held at 0 or above. For 20, 0 and 10 that
    // is (10 + 20) / 2 = 15, giving 96.25. A single error leaves nothing to average, so the result
    // is 0, not 100.
    const Case cases[] = {
        {{5}, 0, "one error has no spread"},
        {{0, 10}, 97.5f, "two errors 10 ms apart"},
        {{10, 0}, 97.5f, "measured from the earliest, not the first"},
        {{-5, 5}, 97.5f, "early errors count the same"},
        {{20, 0, 10}, 96.25f, "distances 10 and 20 over two"},
        {{7, 7, 7}, 100, "equal errors"},
        {{0, 399}, 0.25f, "just inside the floor"},
        {{0, 400}, 0, "an average of 400 ms is the floor"},
        {{-300, 600}, 0, "beyond the floor stays 0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        PlayerData p;
        for (float e : k.errors) p.CalcStable(e);
        EXPECT_NEAR(p.m_Stable, k.stable, 1e-4);
        // The list is kept in order of size, not of arrival, so the earliest error is at the
        // front.
        EXPECT_TRUE(std::is_sorted(p.m_HitOffset.begin(), p.m_HitOffset.end()));
        EXPECT_EQ(p.m_HitOffset.size(), k.errors.size());
    }
}

TEST_F(PlayerDataTest, AnErrorThatIsNotANumberIsLeftOut) {
    PlayerData p;
    p.CalcAccurate(10);
    p.CalcStable(0);
    p.CalcStable(10);
    // A NaN would turn every later sum into NaN and has no place in a sorted list, so such a call
    // must change neither the measure nor the count. CalcStable leaves out infinity as well.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    p.CalcAccurate(nan);
    p.CalcStable(nan);
    p.CalcStable(std::numeric_limits<float>::infinity());
    // The one error of 10 that counted gives 100 * (1 - 100 / 10000) = 99.
    EXPECT_FLOAT_EQ(p.m_Accurate, 99.0f);
    EXPECT_EQ(p.m_HitOffsetCount, 1);
    EXPECT_FLOAT_EQ(p.m_Stable, 97.5f);
    EXPECT_EQ(p.m_HitOffset.size(), 2u);
}

TEST_F(PlayerDataTest, HitChipsAreRecordedOnceInTheOrderHit) {
    PlayerData p;
    // The repeats of 7 and 2 and the negative index are dropped, while 5000 is accepted although
    // nothing near it was recorded. The lookups below also try its neighbours, 4999 and 5001.
    for (int index : {7, 2, 7, -1, 5000, 2}) p.AddHitChip(index);
    EXPECT_EQ(p.HitChipList(), (std::vector<int>{7, 2, 5000}));
    const std::pair<int, bool> lookups[] = {{7, true},   {2, true},  {5000, true},  {0, false},
                                            {-1, false}, {6, false}, {4999, false}, {5001, false}};
    for (const auto& [index, hit] : lookups) EXPECT_EQ(p.ContainsHitChip(index), hit) << "chip " << index;
}

}  // namespace
