// Where a tween stands after a time: its delay, duration and loops turned into the factor of the
// current play (0 to 1, running back on the odd plays of a yoyo) and whether it is over. The
// tween manager and the tween components share it.
#pragma once

namespace engine {

enum class LoopType { Restart, Yoyo };

struct TweenTiming {
    float delay = 0;
    float duration = 0;
    int loops = 1;  // plays in all; -1 for ever
    LoopType loopType = LoopType::Restart;

    struct Point {
        bool waiting = false;   // still in the delay
        bool finished = false;  // past the last play
        float t = 0;            // the factor before easing
    };
    Point At(double elapsed) const;
    // The factor a finished tween ends on: 0 after a yoyo with an even number of plays, else 1.
    float EndFactor() const;
};

}  // namespace engine
