// Deterministic frames for play-run tests: each step advances the test runtime's fake clock and runs
// one frame in the application root's order (fixed steps with the run's fixed step, then the
// application clock and the run's frame, with the main-thread queue of the previous frame first).
#pragma once

#include <functional>

#include "support/TestApp.h"

namespace runtest {

class RunDriver {
public:
    // Adds the main-thread queue and the frame hook to the app's runtime. The run driven is
    // whatever GameRun::m_Run is at each frame.
    explicit RunDriver(testsupport::TestApp& app);
    ~RunDriver();
    RunDriver(const RunDriver&) = delete;
    RunDriver& operator=(const RunDriver&) = delete;

    // A frame of 1/64 s: exact in binary, so the clock's cut to whole milliseconds at each rate
    // change (pause, speed) cuts nothing and readings can be compared exactly.
    static constexpr double kFrame = 1.0 / 64;

    // One frame of dt seconds.
    void Step(double dt = kFrame);
    // Frames of dt until `seconds` have passed.
    void StepFor(double seconds, double dt = kFrame);
    // Frames until the condition holds, at most maxSeconds; true when it came to hold.
    bool StepUntil(const std::function<bool()>& condition, double maxSeconds, double dt = kFrame);

    // Run fixed steps and run frames so far.
    int FixedSteps() const { return m_FixedSteps; }
    int Frames() const { return m_Frames; }

private:
    class Hook;
    testsupport::TestApp& m_App;
    Hook* m_Hook = nullptr;
    int m_FixedSteps = 0;
    int m_Frames = 0;
};

}  // namespace runtest
