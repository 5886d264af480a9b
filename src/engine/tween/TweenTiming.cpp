// Tween timing.
#include "engine/tween/TweenTiming.h"

#include <cmath>
#include <cstdint>

namespace engine {

// Divides the time after the delay by the duration: the whole part picks the play, the fraction is
// its factor.
TweenTiming::Point TweenTiming::At(double elapsed) const {
    Point p;
    if (elapsed < delay) {
        p.waiting = true;
        return p;
    }
    const double d = duration;
    const double run = elapsed - delay;
    // Without a duration even an endless tween finishes once its delay is over.
    if (d <= 0 || (loops > 0 && run >= d * loops)) {
        p.finished = true;
        p.t = EndFactor();
        return p;
    }
    const double cycles = run / d;
    const auto loop = static_cast<int64_t>(std::floor(cycles));
    p.t = static_cast<float>(cycles - static_cast<double>(loop));
    // Delay 1, duration 2, elapsed 3.5 gives 1.25 cycles: play 1 runs back, so 0.25 becomes 0.75.
    if (loopType == LoopType::Yoyo && loop % 2 == 1) p.t = 1 - p.t;
    return p;
}

float TweenTiming::EndFactor() const {
    return loopType == LoopType::Yoyo && loops > 0 && loops % 2 == 0 ? 0.0f : 1.0f;
}

}  // namespace engine
