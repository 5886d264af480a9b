// The play run's clock as the sound front reads it between frames: the run's own reading, and how
// far the clock has moved since at its rate (nothing while paused, nothing after a stall).
#include <gtest/gtest.h>

#include "core/AppTime.h"
#include "game/RunMusicClock.h"
#include "support/TestApp.h"

namespace {

class FixedClock : public IMusicClock {
public:
    double now = 0;
    double LastedTime_ms() const override { return now; }
};

}  // namespace

TEST(RunMusicClock, AddsWhatTheClockRanSinceTheFrameReadIt) {
    testsupport::TestApp app;
    AppTime::Reset();
    RunMusicClock clock;
    EXPECT_EQ(clock.LastedTime_ms(), 0.0) << "no run bound";
    EXPECT_EQ(clock.SinceLasted_ms(), 0.0);

    FixedClock run;
    run.now = 1234;
    clock.Bind(&run);
    struct Case {
        double scale;
        double since_s;  // engine time after the frame's reading
        double expected_ms;
        const char* why;
    };
    const Case cases[] = {
        {1.0, 0.004, 4.0, "at speed 1, the time since"},
        {1.5, 0.004, 6.0, "faster at speed 1.5"},
        {0.0, 0.004, 0.0, "nothing while paused"},
        {1.0, 0.5, 0.0, "nothing after a stall: no frame for half a second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        app.Clock().Set(10.0);
        AppTime::_Update();
        AppTime::SetTimeScale(c.scale);
        app.Clock().Advance(c.since_s);
        EXPECT_EQ(clock.LastedTime_ms(), 1234.0);
        EXPECT_NEAR(clock.SinceLasted_ms(), c.expected_ms, 1e-6);
    }
    AppTime::SetTimeScale(1.0);
    clock.Bind(nullptr);
    EXPECT_EQ(clock.SinceLasted_ms(), 0.0);
}
