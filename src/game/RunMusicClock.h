// The play run's clock as the sound front reads it. The run updates its clock once a frame; the
// sound front reads it at other moments too (a music start, its own update), so this tells it how
// far the clock has moved since, from the application clock's rate.
#pragma once

#include <atomic>

#include "sound/IMusicClock.h"

class RunMusicClock : public IMusicClock {
public:
    // The run's own clock, or null; it must outlive its binding.
    void Bind(const IMusicClock* run) { m_Run = run; }

    double LastedTime_ms() const override;
    double SinceLasted_ms() const override;

private:
    std::atomic<const IMusicClock*> m_Run{nullptr};
};
