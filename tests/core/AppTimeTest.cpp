// The application clock on the fake engine clock: one reading per frame, the scaled clock across
// rate changes, and the cut to whole milliseconds at each change.
#include <gtest/gtest.h>

#include "core/AppTime.h"
#include "support/TestApp.h"

namespace {

// Moves the engine clock to `seconds` and runs the clock's per-frame step.
void FrameAt(testsupport::TestApp& app, double seconds) {
    app.Clock().Set(seconds);
    AppTime::_Update();
}

}  // namespace

TEST(AppTime, EveryReadingWithinAFrameIsTheSame) {
    testsupport::TestApp app;
    FrameAt(app, 1.5);
    const double scaled = AppTime::ScaleTime_ms();
    app.Clock().Advance(0.25);  // real time goes on within the frame
    EXPECT_EQ(AppTime::ScaleTime_ms(), scaled);
    EXPECT_EQ(AppTime::UnscaleTime_ms(), 1500.0);
    EXPECT_EQ(scaled, 1500.0);
    AppTime::_Update();
    EXPECT_EQ(AppTime::UnscaleTime_ms(), 1750.0);
}

TEST(AppTime, RateZeroFreezesTheScaledClockAndOneGoesOnFromThere) {
    testsupport::TestApp app;
    FrameAt(app, 0.5);
    AppTime::SetTimeScale(0);
    EXPECT_EQ(AppTime::TimeScale(), 0);
    for (double t : {0.75, 2.0, 60.0}) {
        FrameAt(app, t);
        EXPECT_EQ(AppTime::ScaleTime_ms(), 500.0) << "at " << t;
    }
    AppTime::SetTimeScale(1);
    EXPECT_EQ(AppTime::ScaleTime_ms(), 500.0) << "no jump when the rate comes back";
    FrameAt(app, 60.25);
    EXPECT_EQ(AppTime::ScaleTime_ms(), 750.0);
}

TEST(AppTime, ARateChangeKeepsOnlyWholeMillisecondsOfTheTimeGathered) {
    struct Case {
        double elapsed_ms;
        double rate;
        double gathered_ms;
        const char* why;
    };
    const Case cases[] = {
        {10.7, 1, 10, "10.7 ms at rate 1 adds 10"},
        {10.7, 0.5, 5, "5.35 scaled ms add 5"},
        {0.9, 1, 0, "less than one millisecond adds nothing"},
        {1000, 0.5, 500, "rate 0.5 halves"},
        {100, 2, 200, "rate 2 doubles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TestApp app;
        FrameAt(app, 1.0);
        AppTime::SetTimeScale(c.rate);
        const double start = AppTime::ScaleTime_ms();
        FrameAt(app, 1.0 + c.elapsed_ms / 1000.0);
        AppTime::SetTimeScale(c.rate);
        EXPECT_EQ(AppTime::ScaleTime_ms() - start, c.gathered_ms);
        AppTime::SetTimeScale(c.rate);  // again in the same frame: nothing more to gather
        EXPECT_EQ(AppTime::ScaleTime_ms() - start, c.gathered_ms);
    }
}

TEST(AppTime, BeforeTheFirstUpdateTheScaledClockIsMinusTheFirstReading) {
    testsupport::TestApp app;
    app.Clock().Set(2.5);
    AppTime::Reset();  // the first use of the clock, 2.5 s after start-up
    EXPECT_EQ(AppTime::UnscaleTime_ms(), 0);
    EXPECT_EQ(AppTime::ScaleTime_ms(), -2500.0);
    app.Clock().Set(3.0);
    EXPECT_EQ(AppTime::ScaleTime_ms(), -2500.0) << "only the per-frame step moves the clock";

    app.Clock().Set(0.0107);
    AppTime::Reset();
    AppTime::SetTimeScale(1);  // -10.7 ms gathered: cut toward zero
    EXPECT_EQ(AppTime::ScaleTime_ms(), -10.0);
    FrameAt(app, 1.0);
    EXPECT_EQ(AppTime::ScaleTime_ms(), 990.0);
}
