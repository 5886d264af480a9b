// The power gauge: when it runs, filling it, the fever cycle at the fixed step, and the drain rules.
#include <gtest/gtest.h>

#include "game/PowerGauge.h"

namespace {

// Drain speeds in units a second. The gauge keeps only the speed now in force, in m_ReduceSpeed,
// so the caller passes the normal one with each call.
constexpr float kReduce = 3.0f;
constexpr float kReduceMiss = 10.0f;
constexpr float kStep_s = 0.02f;  // the fixed step

// Drains at the fixed step until the change comes; returns the steps taken, or -1 after `limit`.
int StepsUntil(PowerGauge& g, PowerGauge::EChange wanted, int limit = 10000) {
    for (int i = 1; i <= limit; ++i) {
        // The speed is read afresh at each step because CalcPower can change it on the way. The
        // step that brings the change is included in the count.
        if (g.CalcPower(-(kStep_s * g.m_ReduceSpeed), true, kReduce) == wanted) return i;
    }
    return -1;
}

// Returns a gauge at the very start of fever, with full power and the whole fever time left. The
// game view flag must be true here: without it fever does not start and the loop would not end.
PowerGauge FeverGauge() {
    PowerGauge g;
    g.Reset(kReduce);
    while (g.CalcPower(PowerGauge::kPerfectGain, true, kReduce) != PowerGauge::EChange::FeverStarted) {
    }
    return g;
}

TEST(PowerGauge, RunsOnlyForOneSoloPlayerOnTheDefaultSceneWithADifficulty) {
    struct Case {
        bool pk;
        int players, difficulty, style;
        bool touch, enabled;
        const char* why;
    };
    // The first two rows are the allowed cases, and each later row changes one condition of the
    // first, so a failure points to that condition.
    const Case cases[] = {
        {false, 1, 1, 0, false, true, "solo, easy, default scene"},
        {false, 1, 2, 0, false, true, "hard"},
        {true, 1, 1, 0, false, false, "versus"},
        {false, 2, 1, 0, false, false, "two players"},
        {false, 1, 1, 0, true, false, "touch"},
        {false, 1, 0, 0, false, false, "difficulty 0 switches the gauge off"},
        {false, 1, 1, 1, false, false, "the spline scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PowerGauge::IsEnabled(c.pk, c.players, c.difficulty, c.style, c.touch), c.enabled);
    }
}

TEST(PowerGauge, SixtySevenPerfectsFillTheGaugeAndStartFever) {
    PowerGauge g;
    g.Reset(kReduce);
    // A Perfect adds 1.5, so 66 of them reach 99 and the next would reach 100.5, which is cut to
    // 100 and starts fever.
    for (int i = 1; i <= 66; ++i) {
        ASSERT_EQ(g.CalcPower(PowerGauge::kPerfectGain, true, kReduce), PowerGauge::EChange::None) << i;
    }
    EXPECT_FLOAT_EQ(g.m_Power, 99.0f);
    EXPECT_EQ(g.CalcPower(PowerGauge::kPerfectGain, true, kReduce), PowerGauge::EChange::FeverStarted);
    EXPECT_EQ(g.m_Power, 100.0f);  // capped
    EXPECT_TRUE(g.isFever);
    EXPECT_EQ(g.m_FeverTime, PowerGauge::kFeverTime);
}

TEST(PowerGauge, AFullGaugeOutsideTheGameViewWaitsForTheNextGain) {
    PowerGauge g;
    g.Reset(kReduce);
    // Eighty Perfects would add up to 120, well past full, yet with the game view flag false the
    // power just stays at 100.
    for (int i = 0; i < 80; ++i) g.CalcPower(PowerGauge::kPerfectGain, false, kReduce);
    EXPECT_EQ(g.m_Power, 100.0f);
    EXPECT_FALSE(g.isFever);
    // Fever is decided when a gain arrives, so even a Good on an already full gauge starts it.
    EXPECT_EQ(g.CalcPower(PowerGauge::kGoodGain, true, kReduce), PowerGauge::EChange::FeverStarted);
}

TEST(PowerGauge, FeverLastsFortySecondsThenRunsDownInTwoAndAHalf) {
    PowerGauge g = FeverGauge();
    // Fever drains in two stages: first the fever time of 120 units at 3 a second, then the power
    // itself. A step takes 0.06, which a float cannot hold exactly, so the count may be off by
    // one.
    const int fever = StepsUntil(g, PowerGauge::EChange::FeverTimeUsedUp);
    EXPECT_NEAR(fever, 2000, 1);  // 120 / 3 per second at 50 steps a second
    EXPECT_TRUE(g.isFever);
    EXPECT_EQ(g.m_Power, 100.0f);  // full while the fever time drained
    EXPECT_EQ(g.m_ReduceSpeed, PowerGauge::kRunDownSpeed);

    // Gains change nothing until the gauge is empty again.
    EXPECT_EQ(g.CalcPower(PowerGauge::kPerfectGain, true, kReduce), PowerGauge::EChange::None);
    // The run-down takes 100 units in 2.5 seconds, that is 40 a second or 0.8 a step. When it ends
    // the normal speed is restored, ready for the next filling.
    const int runDown = StepsUntil(g, PowerGauge::EChange::FeverEnded);
    EXPECT_NEAR(runDown, 125, 1);
    EXPECT_FALSE(g.isFever);
    EXPECT_EQ(g.m_Power, 0.0f);
    EXPECT_EQ(g.m_ReduceSpeed, kReduce);
}

TEST(PowerGauge, AMissDuringFeverShortensTheRest) {
    PowerGauge g = FeverGauge();
    // These 500 steps use 500 * 0.06 = 30 of the 120 units of fever time, leaving 90. After the
    // Miss each step takes 0.2, hence the 450 steps expected below.
    for (int i = 0; i < 500; ++i) g.CalcPower(-(kStep_s * g.m_ReduceSpeed), true, kReduce);  // 10 s
    g.OnJudged(0, Judge::Miss, 5, kReduce, kReduceMiss);
    EXPECT_EQ(g.m_ReduceSpeed, kReduceMiss);
    EXPECT_NEAR(StepsUntil(g, PowerGauge::EChange::FeverTimeUsedUp), 450, 1);  // 90 units at 10/s
}

TEST(PowerGauge, JudgementsMoveTheDrainOnlyForPlayerZero) {
    struct Case {
        float before;
        int player;
        Judge judgement;
        int comboBefore;
        float after;
        const char* why;
    };
    // The combo is the one before the hit, so 2 means that this hit is the third in a row. Only
    // that hit restores the normal speed; the fourth does not, so a raised drain stays until a
    // combo reaches three again.
    const Case cases[] = {
        {kReduce, 0, Judge::Miss, 4, kReduceMiss, "a Miss raises the normal drain"},
        {kReduce, 1, Judge::Miss, 4, kReduce, "another player's Miss does not"},
        {kReduce, -1, Judge::Miss, 4, kReduce, "a chip let pass does not"},
        {PowerGauge::kRunDownSpeed, 0, Judge::Miss, 4, PowerGauge::kRunDownSpeed,
         "a Miss leaves a drain that is not the normal one"},
        {kReduceMiss, 0, Judge::Good, 2, kReduce, "the third good hit in a row restores it"},
        {PowerGauge::kRunDownSpeed, 0, Judge::Perfect, 2, kReduce, "even from the run-down"},
        {kReduceMiss, 0, Judge::Perfect, 1, kReduceMiss, "the second good hit does not"},
        {kReduceMiss, 0, Judge::Perfect, 3, kReduceMiss, "nor the fourth"},
        {kReduceMiss, 1, Judge::Perfect, 2, kReduceMiss, "nor another player's"},
        {kReduceMiss, 0, Judge::None, 2, kReduceMiss, "a hit that matched nothing changes nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PowerGauge g;
        // The speed is set directly so that each row starts from a known drain without playing
        // through a fever.
        g.m_ReduceSpeed = c.before;
        g.OnJudged(c.player, c.judgement, c.comboBefore, kReduce, kReduceMiss);
        EXPECT_EQ(g.m_ReduceSpeed, c.after);
    }
}

TEST(PowerGauge, StopEndsFeverAndEmptiesTheGaugeWithinASecond) {
    PowerGauge g = FeverGauge();
    // Stop only switches the state and the speed; the power is still there and goes down through
    // the usual drain steps.
    g.Stop();
    EXPECT_FALSE(g.isFever);
    EXPECT_EQ(g.m_FeverTime, 0.0f);
    EXPECT_EQ(g.m_ReduceSpeed, PowerGauge::kStoppedSpeed);
    // Fifty steps of 0.02 are one second. Further drain steps do not take the power below 0, so
    // the comparison can be exact.
    for (int i = 0; i < 50; ++i) g.CalcPower(-(kStep_s * g.m_ReduceSpeed), true, kReduce);
    EXPECT_EQ(g.m_Power, 0.0f);

    g.Reset(kReduce);
    EXPECT_EQ(g.m_ReduceSpeed, kReduce);
    EXPECT_EQ(g.m_Power, 0.0f);
}

}  // namespace
