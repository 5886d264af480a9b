// The frame loop on a fake clock: fixed steps and their catch-up cap, the order of a frame,
// callbacks added or removed meanwhile, delayed calls, the orderly quit and the pacing to the
// target frame rate.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Log.h"

namespace {

// The loop reads the clock it was given, so the clock is declared first and outlives it. The sink
// collects what is logged during a test, and the scope, declared last, is undone first.
struct LoopFixture {
    engine::FakeClock clock;
    engine::FrameLoop loop{clock};
    std::shared_ptr<engine::CapturingLogSink> log = std::make_shared<engine::CapturingLogSink>();
    engine::ScopedLogSink scope{log};

    // The clock moves before the frame runs, so dt is the delta this very frame sees, except in
    // the first one, which has none.
    void Frame(double dt) {
        clock.Advance(dt);
        loop.RunFrame();
    }
};

}  // namespace

TEST(FrameLoop, FixedStepsFollowElapsedTimeUpToTheCap) {
    LoopFixture f;
    int steps = 0;
    f.loop.AddFixedUpdate([&] { ++steps; });
    struct Case {
        double dt;
        int steps;
        const char* why;
    };
    // Deltas keep the carried remainder away from a step boundary, so rounding cannot decide a row.
    const Case cases[] = {
        {0.5, 0, "the first frame has no delta, whatever the clock reads"},
        {0.015, 0, "less than one step waits"},
        {0.015, 1, "the remainder carries over: 0.030 makes one step"},
        {0.005, 0, "0.010 + 0.005 is still short"},
        {0.047, 3, "0.062 makes three steps"},
        {1.0, 8, "a stall runs at most eight steps"},
        {0.005, 1, "the dropped time is not caught up later: at most one step is kept"},
        {0.001, 0, "and the frame after that is back to normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        steps = 0;
        f.Frame(c.dt);
        EXPECT_EQ(steps, c.steps);
    }
    // Counts frames, including those that ran no fixed step.
    EXPECT_EQ(f.loop.FrameCount(), std::size(cases));
}

TEST(FrameLoop, AFrameRunsItsPhasesInOrder) {
    LoopFixture f;
    std::vector<std::string> order;
    // Uses up the first frame, which has no delta and so could not run a fixed step.
    f.Frame(0);
    // The callbacks are registered in a different order from the one expected, so the result shows
    // the order of the phases and not that of registration.
    f.loop.AddEndOfFrame([&] { order.push_back("end-of-frame"); });
    f.loop.AddUpdate([&] {
        order.push_back("update");
        f.loop.RequestQuit();
    });
    f.loop.AddFixedUpdate([&] { order.push_back("fixed"); });
    f.loop.InvokeAfter(nullptr, 0, [&] { order.push_back("delayed"); });
    f.loop.AddQuitHandler([&] {
        order.push_back("quit");
        return true;
    });
    // The list is passed as a parameter because the coroutine keeps its parameters. A capture
    // would live in the lambda object, which is gone when the task resumes after its first wait.
    f.loop.Tasks().Start([](std::vector<std::string>& order) -> engine::Task {
        co_await engine::NextFrame();
        order.push_back("task");
        co_await engine::EndOfFrame();
        order.push_back("end-of-frame task");
    }(order));

    // One step of 0.020 s fits into 0.025, so "fixed" appears exactly once.
    f.Frame(0.025);
    // The quit is requested in the update phase, yet the frame still runs to its end before the
    // handler is asked.
    EXPECT_EQ(order, (std::vector<std::string>{"fixed", "update", "task", "delayed", "end-of-frame task",
                                               "end-of-frame", "quit"}));
    EXPECT_TRUE(f.loop.HasQuit());
}

TEST(FrameLoop, CallbacksChangedDuringAFrameTakeEffectAtOnceOrNextFrame) {
    LoopFixture f;
    std::vector<std::string> ran;
    // Declared ahead of the first callback, which captures it by reference and reads it only once
    // the frame runs, when the id has been filled in.
    engine::FrameLoop::CallbackId second = 0;
    f.loop.AddUpdate([&] {
        ran.push_back("first");
        // The count already includes the running frame, so this holds in the first one only;
        // otherwise each frame would add another callback.
        if (f.loop.FrameCount() == 1) {
            f.loop.RemoveCallback(second);  // later in this very walk: must not run
            f.loop.AddUpdate([&] { ran.push_back("added"); });
        }
    });
    second = f.loop.AddUpdate([&] { ran.push_back("second"); });
    f.loop.AddUpdate([&] { throw std::runtime_error("boom"); });
    f.loop.AddUpdate([&] { ran.push_back("after-throw"); });

    f.Frame(0.01);
    // "second" was removed before its turn, "added" waits for the next frame, and the exception is
    // logged without stopping the callback behind it.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "after-throw"}));
    EXPECT_TRUE(f.log->Contains(engine::LogType::Exception, "frame callback: boom"));
    ran.clear();
    f.Frame(0.01);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "after-throw", "added"}));
}

TEST(FrameLoop, ADelayedCallRunsOnceInTheFirstFrameThatIsDue) {
    LoopFixture f;
    std::vector<std::string> ran;
    f.Frame(0.25);  // the first frame: time 0.25
    // Only the addresses serve as owners, so it does not matter that both values are zero.
    const int owner = 0, other = 0;
    f.loop.InvokeAfter(&owner, 0.5, [&] { ran.push_back("half"); });
    const auto zero = f.loop.InvokeAfter(&other, 0, [&] {
        ran.push_back("zero");
        // Set while the delayed calls are running, so even with no delay it waits for the next
        // frame; a call that sets itself again this way cannot hold up the loop.
        f.loop.InvokeAfter(&other, 0, [&] { ran.push_back("chained"); });
    });
    const auto cancelled = f.loop.InvokeAfter(&other, 0.25, [&] { ran.push_back("cancelled"); });
    f.loop.InvokeAfter(&owner, 0.25, [&] { ran.push_back("owner"); });
    f.loop.InvokeAfter(&other, 0.25, [&] { ran.push_back("other"); });
    EXPECT_TRUE(f.loop.IsInvokePending(zero));
    f.loop.CancelInvoke(cancelled);
    EXPECT_FALSE(f.loop.IsInvokePending(cancelled));
    f.loop.CancelInvokes(&owner);  // only the calls of this owner

    f.loop.RunFrame();  // same time, next frame: "zero" is due, set in an earlier frame
    EXPECT_EQ(ran, std::vector<std::string>{"zero"});
    EXPECT_FALSE(f.loop.IsInvokePending(zero));
    // "other" comes first although "chained" was due earlier, at 0.25 against 0.5. Quarters are
    // exact in binary, so rounding does not decide whether a call is due.
    f.Frame(0.25);  // time 0.5
    // Both were due in this frame: they run in the order they were set.
    EXPECT_EQ(ran, (std::vector<std::string>{"zero", "other", "chained"}));
    f.Frame(0.25);  // time 0.75: "half" would be due, but its owner's calls were cancelled
    f.Frame(1.0);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(FrameLoop, ADelayedCallCancelledByAnotherDueInTheSameFrameDoesNotRun) {
    LoopFixture f;
    std::vector<std::string> ran;
    f.Frame(0);
    // Captured by reference and filled in after the canceller is set, because the canceller must
    // come first in the order of running.
    engine::FrameLoop::CallbackId victim = 0;
    const int owner = 0;
    f.loop.InvokeAfter(nullptr, 0.1, [&] {
        ran.push_back("canceller");
        f.loop.CancelInvoke(victim);
        f.loop.CancelInvokes(&owner);
    });
    victim = f.loop.InvokeAfter(nullptr, 0.1, [&] { ran.push_back("victim"); });
    f.loop.InvokeAfter(&owner, 0.1, [&] { ran.push_back("owned"); });
    f.loop.InvokeAfter(nullptr, 0.1, [&] { throw std::runtime_error("late"); });
    f.loop.InvokeAfter(nullptr, 0.1, [&] { ran.push_back("survivor"); });
    // All five calls are due at 0.1 and fall into this one frame, so a cancelled call must be
    // looked at again just before its turn and not only when the due ones are gathered.
    f.Frame(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"canceller", "survivor"}));
    EXPECT_TRUE(f.log->Contains(engine::LogType::Exception, "delayed call: late"));
}

TEST(FrameLoop, QuitIsAskedOnceAndAHandlerCanRefuseIt) {
    LoopFixture f;
    int asked = 0;
    bool allow = false;
    f.loop.AddQuitHandler([&] {
        ++asked;
        return allow;
    });
    // A handler that throws is logged and does not count as a refusal: it throws again in the
    // later request, and that quit goes through.
    f.loop.AddQuitHandler([&]() -> bool { throw std::runtime_error("handler fault"); });
    f.loop.RequestQuit();
    f.loop.RequestQuit();
    EXPECT_TRUE(f.loop.QuitRequested());
    f.Frame(0.01);
    // Two requests before a frame are one question to the handlers.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(f.loop.HasQuit());
    // A refusal clears the request, so a new one is needed to ask again.
    EXPECT_FALSE(f.loop.QuitRequested());
    EXPECT_TRUE(f.log->Contains(engine::LogType::Exception, "quit handler: handler fault"));

    f.Frame(0.01);
    EXPECT_EQ(asked, 1);  // a refused quit is not asked again by itself

    allow = true;
    f.loop.RequestQuit();
    f.Frame(0.01);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(f.loop.HasQuit());

    const auto frames = f.loop.FrameCount();
    f.loop.RequestQuit();
    f.Frame(0.01);
    // After the quit RunFrame does nothing: no frame is counted, no handler is asked and the new
    // request is not kept.
    EXPECT_EQ(f.loop.FrameCount(), frames);
    EXPECT_FALSE(f.loop.QuitRequested());
    EXPECT_EQ(asked, 2);
}

TEST(FrameLoop, RunStopsAfterTheQuit) {
    LoopFixture f;
    f.loop.AddUpdate([&] {
        // Run is not fed by the fixture's Frame, so the callback has to move the clock itself.
        f.clock.Advance(0.01);
        if (f.loop.FrameCount() == 5) f.loop.RequestQuit();
    });
    f.loop.Run();
    EXPECT_TRUE(f.loop.HasQuit());
    // The frame that requests the quit is finished and is the last one; no sixth begins.
    EXPECT_EQ(f.loop.FrameCount(), 5u);
}

TEST(FrameLoop, RunHoldsItsRateWhenFramesEndEarly) {
    struct Case {
        int fps, vsync;
        double refresh;            // of the display; 0 without one
        std::vector<double> work;  // each frame's own time (the swap included), repeating
        double oversleep;          // what every sleep takes beyond the time asked
        double start100;           // when the 101st frame starts
        bool sleeps;
        const char* why;
    };
    // Due times follow a fixed schedule, not the end of the last sleep. With sleeps 1 ms too long,
    // frames start at 11, 21, 31 ms, so the error stays at 1 ms instead of growing. Work of 15 and
    // 2 ms fits into 20 ms a pair, giving 1.0 s. With 35 ms the frame is 25 ms late, over one
    // period, so the schedule restarts there: 35 + 10 = 45 ms a pair, 2.25 s for fifty.
    const Case cases[] = {
        {100, 0, 60, {0.003}, 0, 1.0, true, "no vertical sync: each frame sleeps the rest of its 10 ms"},
        {100, 0, 60, {0.003}, 0.001, 1.001, true, "sleeps that overshoot are made up, the rate holds"},
        {100, 0, 60, {0.015, 0.002}, 0, 1.0, true, "a short frame makes up for a long one"},
        {100, 0, 60, {0.035, 0.002}, 0, 2.25, true, "a frame more than one late starts the schedule afresh"},
        {100, 1, 60, {0.003}, 0, 100.0 / 60, true, "vertical sync the display does not give: its rate held"},
        {100, 1, 60, {0.0167}, 0, 1.67, false, "a swap that waits for the display: no sleep on top"},
        {100, 2, 60, {0.003}, 0, 200.0 / 60, true, "every second refresh"},
        {100, 1, 0, {0.003}, 0, 1.0, true, "no display (headless): the target rate"},
        {0, 0, 0, {0.003}, 0, 0.3, false, "no target: as fast as it can"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new loop for each row, so neither the schedule nor the clock carries over.
        LoopFixture f;
        f.loop.SetTargetFrameRate(c.fps);
        f.loop.SetVSyncCount(c.vsync);
        f.loop.SetDisplayRefreshRate(c.refresh);
        std::vector<double> starts;
        int sleeps = 0;
        // Stands in for the real sleep and moves the fake clock, so the test takes no real time.
        // The loop must not call it for a frame that is already late, hence the check for a
        // positive time.
        f.loop.SetSleep([&](double seconds) {
            EXPECT_GT(seconds, 0);
            ++sleeps;
            f.clock.Advance(seconds + c.oversleep);
        });
        f.loop.AddUpdate([&] {
            starts.push_back(f.loop.FrameTime());
            // Simulates the frame's work after its start was noted. The index is that of the
            // current frame, so {0.015, 0.002} alternates from frame to frame.
            f.clock.Advance(c.work[(starts.size() - 1) % c.work.size()]);
            // The 101st start closes the hundredth interval, so starts[100] is the length of a
            // hundred frames.
            if (starts.size() == 101) f.loop.RequestQuit();
        });
        f.loop.Run();
        ASSERT_EQ(starts.size(), 101u);
        // The tolerance covers the rounding of a hundred added times and is far below the 1 ms
        // that separates the closest rows.
        EXPECT_NEAR(starts[100], c.start100, 1e-6);
        EXPECT_EQ(sleeps > 0, c.sleeps);
    }
}
