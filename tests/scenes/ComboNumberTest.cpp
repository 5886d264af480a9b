// The jumping combo counter on its real layout: digits centred on the counter 128 apart, the
// changed ones jumping up and dropping back, extra pictures hidden and reused, a negative number
// shown as 0 with a log line, and the counter hiding itself 2 s after its last change.
#include <gtest/gtest.h>

#include <string>

#include "engine/Runtime.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "scenes/GameSceneJumpNumber.h"
#include "support/TestApp.h"

namespace {

struct Fixture {
    testsupport::TestApp app;
    GameSceneJumpNumber* counter = nullptr;
    Fixture() {
        auto& parent = app.Runtime().CreateObject("Overlay");
        counter = GameSceneJumpNumber::Create(parent);
    }
    // The digits the shown pictures draw, left to right.
    std::string Shown() const {
        std::string out;
        for (size_t k = counter->numList.size(); k-- > 0;) {
            const engine::Image* picture = counter->numList[k];
            if (!picture->gameObject().activeSelf()) continue;
            for (int d = 0; d <= 9; ++d) {
                if (picture->sprite == counter->m_NumSprite[static_cast<size_t>(d)]) out += char('0' + d);
            }
        }
        return out;
    }
    glm::vec2 At(size_t k) const {
        return counter->numList[k]->gameObject().GetComponent<engine::RectTransform>()->anchoredPosition;
    }
};

}  // namespace

TEST(ComboNumber, DigitsStandCentredOnTheCounterWithTheUnitsOnTheRight) {
    struct Case {
        int number;
        std::string digits;
        std::vector<float> x;  // units first
    };
    const Case cases[] = {
        {7, "7", {0}},
        {42, "42", {64, -64}},
        {105, "105", {128, 0, -128}},
        {2024, "2024", {192, 64, -64, -192}},
    };
    Fixture f;
    ASSERT_NE(f.counter, nullptr);
    for (int d = 0; d <= 9; ++d) ASSERT_NE(f.counter->m_NumSprite[static_cast<size_t>(d)], nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        f.counter->ChangeNum(c.number);
        EXPECT_TRUE(f.counter->gameObject().activeSelf());
        EXPECT_EQ(f.Shown(), c.digits);
        for (size_t k = 0; k < c.x.size(); ++k) EXPECT_FLOAT_EQ(f.At(k).x, c.x[k]);
    }
}

TEST(ComboNumber, OnlyTheDigitsThatChangeJumpAndTheyDropBackInATenthOfASecond) {
    Fixture f;
    f.counter->ChangeNum(9);
    f.app.StepFor(0.2);
    // 9 to 10: a new tens picture (from its first 0 to 1) and the units (9 to 0) both jump.
    f.counter->ChangeNum(10);
    ASSERT_EQ(f.Shown(), "10");
    EXPECT_FLOAT_EQ(f.At(0).y, 40);
    EXPECT_FLOAT_EQ(f.At(1).y, 40);
    f.app.StepFor(0.05);
    EXPECT_GT(f.At(0).y, 0);
    EXPECT_LT(f.At(0).y, 40);
    f.app.StepFor(0.1);
    EXPECT_FLOAT_EQ(f.At(0).y, 0);
    EXPECT_FLOAT_EQ(f.At(1).y, 0);
    // 10 to 11: the units alone.
    f.counter->ChangeNum(11);
    EXPECT_FLOAT_EQ(f.At(0).y, 40);
    EXPECT_FLOAT_EQ(f.At(1).y, 0);
}

TEST(ComboNumber, ExtraPicturesHideAndComeBackAndInitShowsAHiddenZeroWithoutAJump) {
    Fixture f;
    f.counter->ChangeNum(250);
    const size_t made = f.counter->numList.size();
    const size_t children = f.counter->gameObject().childCount();
    ASSERT_EQ(made, 3u);
    f.counter->ChangeNum(4);
    EXPECT_EQ(f.Shown(), "4");
    EXPECT_FALSE(f.counter->numList[1]->gameObject().activeSelf());
    EXPECT_FALSE(f.counter->numList[2]->gameObject().activeSelf());
    f.counter->ChangeNum(318);
    EXPECT_EQ(f.Shown(), "318");
    EXPECT_EQ(f.counter->numList.size(), made) << "the hidden pictures are used again";
    EXPECT_EQ(f.counter->gameObject().childCount(), children);

    f.app.StepFor(0.2);
    f.counter->ChangeNum(250);
    f.app.StepFor(0.2);
    f.counter->Init();
    EXPECT_FALSE(f.counter->gameObject().activeSelf());
    EXPECT_EQ(f.counter->m_Number, 0);
    EXPECT_EQ(f.Shown(), "0");
    EXPECT_FLOAT_EQ(f.At(0).y, 0) << "no jump";
    EXPECT_FLOAT_EQ(f.At(0).x, 0);
}

TEST(ComboNumber, ANegativeNumberShowsZeroAndIsLogged) {
    Fixture f;
    f.counter->ChangeNum(35);
    f.counter->ChangeNum(-3);
    EXPECT_EQ(f.counter->m_Number, 0);
    EXPECT_EQ(f.Shown(), "0");
    EXPECT_TRUE(f.app.LogCapture().Contains("The combo counter was given -3; it shows 0"));
}

TEST(ComboNumber, ItHidesItselfAtTheFirstFixedStepMoreThanTwoSecondsAfterTheLastChange) {
    Fixture f;
    f.counter->ChangeNum(12);
    f.app.StepFor(1.9);
    EXPECT_TRUE(f.counter->gameObject().activeSelf());
    f.counter->ChangeNum(13);  // a change starts the two seconds again
    f.app.StepFor(1.9);
    EXPECT_TRUE(f.counter->gameObject().activeSelf());
    f.app.StepFor(0.2);
    EXPECT_FALSE(f.counter->gameObject().activeSelf());
}
