// The output's sample clock: which sample is being heard at a moment, from the stamps of the blocks
// a device pulls (late by their own jitter) and the device's delay; offline, what was mixed last.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/OutputClock.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr int kLatency = 512;

}  // namespace

TEST(AudioOutputClock, OfflineASampleIsHeardOnceItIsMixed) {
    engine::OutputClock clock;
    clock.Configure(kRate, 0, false);
    clock.OnPull(0, 100.0);
    EXPECT_EQ(clock.HeardAt(123.4, 4096), 4096);
    EXPECT_EQ(clock.HeardAt(0.0, 0), 0);
}

TEST(AudioOutputClock, ADeviceIsHeardWhereItsJitteryStampsAndItsDelaySay) {
    engine::OutputClock clock;
    clock.Configure(kRate, kLatency, true);
    EXPECT_EQ(clock.HeardAt(5.0, 1000), 1000 - kLatency) << "before any stamp: behind by the delay";
    // A device pulls a block every 5.33 ms, each call up to 0.8 ms late; sample 0 went at t0.
    const double t0 = 10.0;
    const double period = static_cast<double>(kBlock) / kRate;
    std::int64_t next = 0;
    for (int b = 0; b < 400; ++b, next += kBlock) {
        const double late = 0.0008 * (0.5 + 0.5 * std::sin(b * 1.7));
        clock.OnPull(next, t0 + b * period + late);
    }
    struct Case {
        double at;  // seconds after t0 + 400 periods
        const char* why;
    };
    for (const Case c : {Case{0.0, "as the last block went"}, Case{0.002, "between two pulls"},
                         Case{0.0049, "just before the next"}}) {
        SCOPED_TRACE(c.why);
        const double now = t0 + 400 * period + c.at;
        const double expected = (now - t0) * kRate - kLatency;
        EXPECT_NEAR(static_cast<double>(clock.HeardAt(now, next)), expected, 0.001 * kRate)
            << "within the jitter's middle, a millisecond";
    }
    EXPECT_LE(clock.HeardAt(t0 + 500 * period, next), next) << "never beyond what was mixed";
}

TEST(AudioOutputClock, AStallStartsTheClockAfresh) {
    engine::OutputClock clock;
    clock.Configure(kRate, 0, true);
    const double period = static_cast<double>(kBlock) / kRate;
    std::int64_t next = 0;
    for (int b = 0; b < 100; ++b, next += kBlock) clock.OnPull(next, 1.0 + b * period);
    // The device stops for 0.3 s (a hiccup of the system), then goes on from there.
    const double resumed = 1.0 + 100 * period + 0.3;
    for (int b = 0; b < 3; ++b, next += kBlock) clock.OnPull(next, resumed + b * period);
    const double now = resumed + 2 * period + 0.001;
    EXPECT_NEAR(static_cast<double>(clock.HeardAt(now, next)),
                static_cast<double>(next - kBlock) + 0.001 * kRate, 2.0);
}
