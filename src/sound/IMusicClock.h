// The play run's clock as the sound front reads it to keep the music where the chart is. The play
// run installs itself while it exists; tests install a fake.
#pragma once

class IMusicClock {
public:
    virtual ~IMusicClock() = default;
    // Milliseconds of chart time the run has played (its LastedTime_ms).
    virtual double LastedTime_ms() const = 0;
    // How far the clock has moved on since LastedTime_ms was taken: the run updates it once a frame,
    // while the sound front reads it whenever it needs to. 0 for a clock read where it stands.
    virtual double SinceLasted_ms() const { return 0.0; }
};
