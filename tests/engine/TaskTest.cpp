// Tasks resumed each frame: when each kind of wait ends, sub-tasks, stopping with the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "support/TestApp.h"

using engine::Task;

namespace {

// Small coroutines append to a log or bump a counter, and the tests move a frame loop by hand to
// see in which frame each line appears. Start runs a task at once up to its first wait; after that
// a task goes on only inside Step, so checks before the first Step see just the opening part. Logs
// and counters belong to the test body and reach the tasks by reference or pointer, which lets a
// test read them after the task has ended. The scheduler's Count then shows whether finished,
// failed or stopped tasks were really removed.
Task Recorder(std::vector<std::string>& log, engine::Runtime& rt) {
    log.push_back("start@" + std::to_string(rt.Loop().FrameCount()));
    co_await engine::NextFrame();
    log.push_back("next@" + std::to_string(rt.Loop().FrameCount()));
    co_await engine::WaitSeconds(0.5);
    log.push_back("seconds@" + std::to_string(rt.Loop().FrameCount()));
    co_await engine::EndOfFrame();
    log.push_back("eof@" + std::to_string(rt.Loop().FrameCount()));
}

Task Child(std::vector<std::string>& log) {
    log.push_back("child-in");
    co_await engine::NextFrame();
    log.push_back("child-out");
}

// Child has no Start of its own: awaiting it runs it within this task's step, and its wait holds
// up Parent too. When Child ends, Parent goes on in the same frame, so one Step adds both
// "child-out" and "parent-out".
Task Parent(std::vector<std::string>& log) {
    log.push_back("parent-in");
    co_await Child(log);
    log.push_back("parent-out");
}

// The wait comes first so that the throw happens in a later frame's pass, not inside Start. The
// same task serves both outcomes: awaited by Catcher, or started alone with nobody to catch it.
Task Thrower(std::vector<std::string>& log) {
    co_await engine::NextFrame();
    log.push_back("before-throw");
    throw std::runtime_error("boom");
}

Task Catcher(std::vector<std::string>& log) {
    try {
        co_await Thrower(log);
    } catch (const std::exception& e) {
        log.push_back(std::string("caught ") + e.what());
    }
}

}  // namespace

TEST(Task, EachWaitEndsInTheRightFrame) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    std::vector<std::string> log;
    app.Step(0.1);  // frame 1 at t = 0.1
    rt.Loop().Tasks().Start(Recorder(log, rt));
    EXPECT_EQ(log, std::vector<std::string>{"start@1"});
    app.Step(0.1);  // frame 2, t = 0.2: next frame; the 0.5 s wait starts here (due 0.7)
    app.Step(0.1);  // 0.3
    app.Step(0.1);  // 0.4
    app.Step(0.1);  // 0.5
    app.Step(0.1);  // 0.6
    // Only "start@1" and "next@2" are there: at t = 0.6 the wait due at 0.7 still holds.
    EXPECT_EQ(log.size(), 2u);
    app.Step(0.1);  // frame 7, t = 0.7: due, then end of the same frame
    EXPECT_EQ(log, (std::vector<std::string>{"start@1", "next@2", "seconds@7", "eof@7"}));
    EXPECT_EQ(rt.Loop().Tasks().Count(), 0u);
}

TEST(Task, AwaitingATaskRunsItInsideTheCaller) {
    testsupport::TestApp app;
    std::vector<std::string> log;
    app.Runtime().Loop().Tasks().Start(Parent(log));
    EXPECT_EQ(log, (std::vector<std::string>{"parent-in", "child-in"}));
    app.Step(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"parent-in", "child-in", "child-out", "parent-out"}));
}

TEST(Task, AnExceptionReachesTheAwaiterOrEndsOnlyItsTask) {
    testsupport::TestApp app;
    std::vector<std::string> log, other;
    auto& tasks = app.Runtime().Loop().Tasks();
    tasks.Start(Catcher(log));
    tasks.Start(Thrower(other));
    tasks.Start(Recorder(log, app.Runtime()));
    app.Step(0.01);
    // No frame has run yet, hence 0. Catcher started earlier but writes nothing before its wait,
    // so the recorder's entry comes first in the shared log.
    EXPECT_EQ(log[0], "start@0");
    EXPECT_NE(std::find(log.begin(), log.end(), "caught boom"), log.end());
    EXPECT_EQ(other, std::vector<std::string>{"before-throw"});
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "task failed: boom"));
    EXPECT_EQ(tasks.Count(), 1u);  // the recorder goes on
}

TEST(Task, UntilAndWhileAreTestedFromTheNextFrame) {
    testsupport::TestApp app;
    bool flag = true;
    int steps = 0;
    // The flag and the count are parameters, not captures, so the references are kept in the
    // coroutine's own frame across its waits.
    auto task = [](bool& flag, int& steps) -> Task {
        co_await engine::WaitUntil([&] { return flag; });
        ++steps;
        co_await engine::WaitWhile([&] { return flag; });
        ++steps;
    };
    app.Runtime().Loop().Tasks().Start(task(flag, steps));
    EXPECT_EQ(steps, 0);  // even a true condition waits for the next frame
    app.Step(0.01);
    EXPECT_EQ(steps, 1);
    app.Step(0.01);
    // WaitWhile began in the frame before and finds the flag still true, so the count stays at 1.
    EXPECT_EQ(steps, 1);
    flag = false;
    app.Step(0.01);
    EXPECT_EQ(steps, 2);
}

namespace {
struct Owner : engine::Component {
    int* counter;
    explicit Owner(int* c) : counter(c) {}
    void Start() override {
        // The pointer is passed as a parameter and copied into the coroutine's frame. A capture
        // would live in the temporary lambda, which is gone by the time the loop resumes in a
        // later frame.
        StartCoroutine([](int* c) -> Task {
            for (;;) {
                ++*c;
                co_await engine::NextFrame();
            }
        }(counter));
    }
};
}  // namespace

TEST(Task, StopsWithItsOwner) {
    testsupport::TestApp app;
    int counter = 0;
    auto& go = app.Runtime().CreateObject("owner");
    go.AddComponent<Owner>(&counter);
    app.Step(0.01);  // Start runs, the task counts once
    app.Step(0.01);
    EXPECT_EQ(counter, 2);
    app.Runtime().Destroy(go);
    app.Step(0.01);
    app.Step(0.01);
    EXPECT_EQ(counter, 2);
    // An unchanged counter could also mean a task left waiting; an empty scheduler shows it was
    // removed.
    EXPECT_EQ(app.Runtime().Loop().Tasks().Count(), 0u);
}

TEST(Task, ATaskThatStopsItselfEndsAtItsNextWait) {
    testsupport::TestApp app;
    auto& tasks = app.Runtime().Loop().Tasks();
    std::vector<std::string> log;
    engine::TaskId self = 0;
    self = tasks.Start(
        [](std::vector<std::string>& log, engine::TaskScheduler& tasks, engine::TaskId& self) -> Task {
            // This wait lets Start return and fill in self first. Before it, self would still read
            // 0 and Stop would get the wrong id.
            co_await engine::NextFrame();
            tasks.Stop(self);
            log.push_back("after stop");  // a stop ends the task at its next wait, not mid-step
            co_await engine::NextFrame();
            log.push_back("never");
        }(log, tasks, self));
    app.Step(0.01);
    EXPECT_FALSE(tasks.IsRunning(self));
    // One more frame gives "never" its chance to appear, had the second wait been resumed.
    app.Step(0.01);
    EXPECT_EQ(log, std::vector<std::string>{"after stop"});
    EXPECT_EQ(tasks.Count(), 0u);
}

TEST(Task, ATaskStartedDuringAPassWaitsForTheNextFrame) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    std::vector<std::string> log;
    // The name is taken by value, so it stays in the coroutine's frame after the caller's
    // temporary string is gone.
    auto child = [](std::vector<std::string>& log, engine::Runtime& rt, std::string name) -> Task {
        log.push_back(name + " start@" + std::to_string(rt.Loop().FrameCount()));
        co_await engine::NextFrame();
        log.push_back(name + " next@" + std::to_string(rt.Loop().FrameCount()));
    };
    rt.Loop().Tasks().Start([](std::vector<std::string>& log, engine::Runtime& rt, auto child) -> Task {
        co_await engine::NextFrame();
        rt.Loop().Tasks().Start(child(log, rt, "A"));  // during the frame's pass
        co_await engine::EndOfFrame();
        rt.Loop().Tasks().Start(child(log, rt, "B"));  // during the end-of-frame pass
    }(log, rt, child));
    app.Step(0.01);
    // Both children ran to their first wait inside Start, and neither was resumed by the pass that
    // was under way.
    EXPECT_EQ(log, (std::vector<std::string>{"A start@1", "B start@1"}));
    app.Step(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"A start@1", "B start@1", "A next@2", "B next@2"}));
    EXPECT_EQ(rt.Loop().Tasks().Count(), 0u);
}

TEST(Task, ATaskThatNeverWaitsEndsInsideStart) {
    testsupport::TestApp app;
    auto& tasks = app.Runtime().Loop().Tasks();
    int runs = 0;
    const auto first = tasks.Start([](int& runs) -> Task {
        ++runs;
        // The co_return is what makes this lambda a coroutine, as it has no co_await.
        co_return;
    }(runs));
    const auto second = tasks.Start([](int& runs) -> Task {
        ++runs;
        co_return;
    }(runs));
    EXPECT_EQ(runs, 2);
    // A task that is over before Start returns still gets an id of its own, different from 0, the
    // value used above for no task yet.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_FALSE(tasks.IsRunning(first));
    EXPECT_EQ(tasks.Count(), 0u);
}
