// The parabolic tween: its points against the closed form, the end points for any q and z, the
// finish with the user object, and a zero duration.
#include <gtest/gtest.h>

#include <any>

#include "support/TestApp.h"
#include "ui/framework/TweenCurve.h"

namespace {

// Each row takes x on the straight line and y as the line plus q * t * (1 - t). At t 0.6 the
// second row gives 60 + 500 * 0.6 * 0.4 = 180. At t 0 and 1 the added term is 0, so q has no
// effect there.
TEST(TweenCurve, FollowsItsParabola) {
    struct Case {
        glm::vec3 from, to;
        float q, t;
        glm::vec2 at;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 0}, {100, 0, 0}, 900, 0.5f, {50, 225}, "the peak q/4 above the middle"},
        {{0, 0, 0}, {100, 100, 0}, 500, 0.6f, {60, 180}, "the highest point of a rising throw"},
        {{0, 0, 0}, {100, 100, 0}, 500, 0.5f, {50, 175}, "just before it"},
        {{3, -2, 7}, {-40, 60, -9}, 900, 0, {3, -2}, "the start, whatever z"},
        {{3, -2, 7}, {-40, 60, -9}, 900, 1, {-40, 60}, "the end, whatever z"},
        {{3, -2, 7}, {-40, 60, -9}, -250, 1, {-40, 60}, "a dip below the line ends there too"},
        {{0, 10, 0}, {100, 30, 0}, 0, 0.25f, {25, 15}, "q 0 is the straight line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const glm::vec3 p = TweenCurve::At(c.from, c.to, c.q, c.t);
        EXPECT_NEAR(p.x, c.at.x, 1e-3);
        EXPECT_NEAR(p.y, c.at.y, 1e-3);
        EXPECT_EQ(p.z, 0);
    }
}

TEST(TweenCurve, CarriesTheObjectToItsTargetAndHandsBackItsUserObject) {
    testsupport::TestApp app;
    app.Step(0.01);
    auto& chip = app.Runtime().CreateObject("chip");
    chip.transform().SetLocalPosition({0, 0, 5});
    auto& tween = TweenCurve::Begin(chip, 0.5f, {100, 0, 0}, 900, std::string("BD chip"));
    std::string finished;
    // The cast must name std::string, the type handed to Begin, because any_cast throws for any
    // other type.
    tween.onFinished.AddListener([&](const std::any& para) { finished = std::any_cast<std::string>(para); });
    // The start keeps its z of 5, while the positions written during the flight have z 0.
    EXPECT_EQ(tween.from, glm::vec3(0, 0, 5));
    app.Step(0.01);  // the first step comes with the next frame
    app.StepFor(0.25);
    // Half of the 0.5 s has passed, so t is about 0.5: x near 50 and y near 900 / 4 = 225. The
    // margin of 3 takes up a small difference in frame timing.
    EXPECT_NEAR(chip.transform().localPosition().x, 50, 3);
    EXPECT_NEAR(chip.transform().localPosition().y, 225, 3);
    EXPECT_EQ(chip.transform().localPosition().z, 0);
    app.StepFor(0.3);
    EXPECT_EQ(chip.transform().localPosition(), glm::vec3(100, 0, 0));
    EXPECT_EQ(finished, "BD chip");
    EXPECT_FALSE(tween.enabled());
}

TEST(TweenCurve, AZeroDurationJumpsToTheEndAndStops) {
    testsupport::TestApp app;
    auto& chip = app.Runtime().CreateObject("chip");
    chip.transform().SetLocalPosition({5, 5, 5});
    auto& tween = TweenCurve::Begin(chip, 0, {20, 40, 9}, 500);
    // No frame has run since Begin, so Begin itself placed the object. The target's z of 9 is
    // dropped.
    EXPECT_EQ(chip.transform().localPosition(), glm::vec3(20, 40, 0));
    EXPECT_FALSE(tween.enabled());
    EXPECT_FALSE(tween.isPlaying());
    app.StepFor(0.1);
    EXPECT_EQ(chip.transform().localPosition(), glm::vec3(20, 40, 0));
}

}  // namespace
