// The play run's clock as the sound front reads it to keep the music where the chart is. The play
// run installs itself while it exists; tests install a fake.
#pragma once

class IMusicClock {
public:
    virtual ~IMusicClock() = default;
    // Milliseconds of chart time the run has played (its LastedTime_ms).
    virtual double LastedTime_ms() const = 0;
};
