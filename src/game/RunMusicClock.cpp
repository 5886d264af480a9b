// The play run's clock for the sound front.
#include "game/RunMusicClock.h"

#include "core/AppTime.h"
#include "engine/Runtime.h"

namespace {

// More than this since the last frame is a stall (or a clock no frame has read yet), not a time to
// add.
constexpr double kMostSince_ms = 100.0;

}  // namespace

double RunMusicClock::LastedTime_ms() const {
    const IMusicClock* run = m_Run.load();
    return run ? run->LastedTime_ms() : 0.0;
}

double RunMusicClock::SinceLasted_ms() const {
    const auto* runtime = engine::Runtime::TryCurrent();
    if (!m_Run.load() || !runtime) return 0.0;
    // The run took its clock at the frame's reading of the application clock, which moves at its
    // time scale (0 while paused, the game speed while playing).
    const double since =
        (runtime->RealtimeSinceStartup() * 1000.0 - AppTime::UnscaleTime_ms()) * AppTime::TimeScale();
    return since >= 0.0 && since <= kMostSince_ms ? since : 0.0;
}
