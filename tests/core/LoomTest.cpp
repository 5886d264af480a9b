// The main-thread dispatcher and the worker pool: order and timing of queued actions, faults that
// stay inside one action or job, the bound of eight jobs, many producers, and queueing that goes
// on while the application shuts down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Loom.h"
#include "support/TestApp.h"

namespace {

using namespace std::chrono_literals;
using Ran = std::vector<std::string>;

// Jobs wait on this at most this long, so that a failing test can never hang the pool.
constexpr auto kBound = 10s;

// Opens the gate on the way out, whatever happened in between.
struct Gate {
    // Declared before the future, which is initialised from it. The future is a shared one so that
    // a job can hold its own copy and does not need the gate itself.
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    bool open = false;
    void Open() {
        // Setting a promise twice throws, so only the first call sets it. The test relies on this
        // when it opens gate 0 early and then opens all gates.
        if (!std::exchange(open, true)) promise.set_value();
    }
    // Releases waiting jobs even when a failed assertion leaves the test early.
    ~Gate() { Open(); }
};

}  // namespace

TEST(Loom, ActionsRunInTheNextFrameInTheirQueueOrder) {
    Ran ran;
    // Declared after the list, so the application goes first at the end of the test and no queued
    // action can outlive what it writes to.
    testsupport::TestApp app;
    Loom::Initialize();
    // A second call is harmless: the order checked below would not hold if it replaced the
    // dispatcher or made actions run twice.
    Loom::Initialize();
    ASSERT_NE(Loom::Current(), nullptr);
    for (const char* name : {"a", "b", "c"}) Loom::QueueOnMainThread([&ran, name] { ran.push_back(name); });
    Loom::QueueOnMainThread([&] {
        ran.push_back("d");
        // Queued while a frame's actions are running, so it belongs to the next frame. An action
        // that queues itself again can therefore not keep one frame busy for ever.
        Loom::QueueOnMainThread([&] { ran.push_back("queued by d"); });
    });
    // Queueing on the main thread itself does not run the action at once either.
    EXPECT_TRUE(ran.empty());
    app.Step(0.01);
    EXPECT_EQ(ran, (Ran{"a", "b", "c", "d"}));
    app.Step(0.01);
    EXPECT_EQ(ran, (Ran{"a", "b", "c", "d", "queued by d"}));

    Loom* const before = Loom::Current();
    ASSERT_NE(app.Runtime().Find("Loom"), nullptr);
    EXPECT_EQ(app.Runtime().Find("Loom")->GetComponent<Loom>(), before);
    // An empty scene is enough, since only the survival of the dispatcher's object across the load
    // is of interest.
    app.Runtime().RegisterScene("Next", [](engine::Runtime&) {});
    app.Runtime().LoadScene("Next");
    EXPECT_EQ(Loom::Current(), before) << "the dispatcher survives scene loads";
    Loom::QueueOnMainThread([&] { ran.push_back("after the load"); });
    app.Step(0.01);
    EXPECT_EQ(ran.back(), "after the load");
}

// Each action has its own guard, for immediate and for timed ones alike, so one failure costs only
// that action. The message tells the two kinds apart.
TEST(Loom, AThrowingActionIsLoggedAndTheOthersStillRun) {
    Ran ran;
    testsupport::TestApp app;
    Loom::Initialize();
    app.Step(0.25);
    // Queued first but logged last: in a frame the immediate actions run before the timed ones
    // that are due. It is due at 0.25 + 0.25 = 0.5, which the next step reaches exactly.
    Loom::QueueOnMainThread([&] { ran.push_back("timed"); }, 0.25f);
    for (int i = 1; i <= 5; ++i) {
        Loom::QueueOnMainThread([&ran, i] {
            if (i == 3) throw std::runtime_error("third failed");
            ran.push_back(std::to_string(i));
        });
    }
    // Not a std::exception, so there is no message to log; it must still be caught.
    Loom::QueueOnMainThread([] { throw 42; });
    app.Step(0.25);
    EXPECT_EQ(ran, (Ran{"1", "2", "4", "5", "timed"}));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "Loom action: third failed"));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "Loom action: unknown exception"));

    Loom::QueueOnMainThread([&] { throw std::runtime_error("timed failed"); }, 0.25f);
    Loom::QueueOnMainThread([&] { ran.push_back("timed after"); }, 0.25f);
    Loom::QueueOnMainThread([&] { ran.push_back("next frame"); });
    app.Step(0.25);
    // Five entries from the first frame and two from this one; the failed timed action adds none.
    EXPECT_EQ(ran.size(), 7u);
    EXPECT_EQ(ran[5], "next frame");
    EXPECT_EQ(ran[6], "timed after");
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "Loom delayed action: timed failed"));
}

TEST(Loom, ATimedActionRunsInTheFirstFrameAtLeastThatMuchLaterInQueueOrder) {
    Ran ran;
    testsupport::TestApp app;
    Loom::Initialize();
    app.Step(0.25);  // frame time 0.25; due at 0.75, 1.25 and 1.0
    // At 0.5 nothing is due, at 0.75 the first is, and the last step goes to 1.5, past both 1.0
    // and 1.25. All these times are exact binary fractions, so no rounding decides which frame an
    // action falls in.
    Loom::QueueOnMainThread([&] { ran.push_back("half"); }, 0.5f);
    Loom::QueueOnMainThread([&] { ran.push_back("one"); }, 1.0f);
    Loom::QueueOnMainThread([&] { ran.push_back("three-quarters"); }, 0.75f);
    app.Step(0.25);
    EXPECT_TRUE(ran.empty());
    app.Step(0.25);
    EXPECT_EQ(ran, Ran{"half"});
    app.Step(0.75);  // both others fall due in this one frame: queue order, not due order
    EXPECT_EQ(ran, (Ran{"half", "one", "three-quarters"}));
}

TEST(Loom, ANinthJobWaitsUntilOneOfTheEightEnds) {
    testsupport::TestApp app;
    // The count is shared by all tests, so jobs left over from an earlier one would spoil the
    // checks below.
    ASSERT_EQ(Loom::RunningJobs(), 0);
    Gate gates[Loom::maxThreads];
    std::latch started(Loom::maxThreads);
    for (auto& gate : gates) {
        // The job takes a copy of the future but a reference to the latch, which has to stay alive
        // until all eight have counted down.
        Loom::RunAsync([&started, future = gate.future] {
            started.count_down();
            future.wait_for(kBound);
        });
    }
    // From here on each job is known to be inside its body and to hold a slot; without this the
    // ninth call could find one free.
    started.wait();
    EXPECT_EQ(Loom::RunningJobs(), Loom::maxThreads);

    std::atomic<bool> ninthRan{false};
    // RunAsync blocks its caller while all slots are taken, so the call is made on another thread.
    // On this one it would stop the test from opening a gate.
    auto ninthQueued = std::async(std::launch::async, [&] { Loom::RunAsync([&] { ninthRan = true; }); });
    EXPECT_EQ(ninthQueued.wait_for(100ms), std::future_status::timeout) << "the ninth call must wait";
    EXPECT_EQ(Loom::RunningJobs(), Loom::maxThreads);

    gates[0].Open();
    EXPECT_EQ(ninthQueued.wait_for(kBound), std::future_status::ready);
    for (auto& gate : gates) gate.Open();
    // A ready future only says that RunAsync has returned. The ninth job may still be on its way,
    // so the jobs are waited for before its flag is read.
    EXPECT_TRUE(Loom::WaitForJobs(10));
    EXPECT_TRUE(ninthRan.load());
    EXPECT_EQ(Loom::RunningJobs(), 0);
}

TEST(Loom, AFailingJobIsLoggedAsAWarningAndReleasesItsSlot) {
    testsupport::TestApp app;
    // The failed jobs must give their slots back, so the count has to return to this value.
    const int before = Loom::RunningJobs();
    Loom::RunAsync([] { throw std::runtime_error("disk full"); });
    Loom::RunAsync([] { throw 42; });
    ASSERT_TRUE(Loom::WaitForJobs(10));
    EXPECT_EQ(Loom::RunningJobs(), before);
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Warning, "background job failed: disk full"));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Warning, "background job failed"));

    std::promise<int> result;
    auto future = result.get_future();
    // Twenty-four jobs share eight slots, so later ones depend on earlier ones ending. Only the
    // last, number 23, sets the result.
    for (int i = 0; i < Loom::maxThreads * 3; ++i) {
        Loom::RunAsync([&result, i] {
            if (i == Loom::maxThreads * 3 - 1) result.set_value(i);
        });
    }
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready) << "the pool still works";
    EXPECT_EQ(future.get(), Loom::maxThreads * 3 - 1);
    // The last job may finish before others that started earlier, and the promise is a local, so
    // all jobs are waited for before the test returns.
    EXPECT_TRUE(Loom::WaitForJobs(10));
}

TEST(Loom, ActionsFromManyThreadsAllRunInEachThreadsOrder) {
    constexpr int kThreads = 4, kActions = 1000;
    std::vector<std::vector<int>> seen(kThreads);  // written on the main thread only
    // A plain int is enough: the producers only capture its address, and the increments happen in
    // the actions, which run inside Step on this thread.
    int total = 0;
    testsupport::TestApp app;
    Loom::Initialize();
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&seen, &total, t] {
            for (int i = 0; i < kActions; ++i) {
                // Thread and number are copied, because the action runs after the loop has moved
                // on.
                Loom::QueueOnMainThread([&seen, &total, t, i] {
                    seen[t].push_back(i);
                    ++total;
                });
                if (i % 100 == 0) std::this_thread::yield();
            }
        });
    }
    // Frames run while the producers queue.
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (total < kThreads * kActions && std::chrono::steady_clock::now() < until) app.Step(0.01);
    // Joined before any assertion, since leaving the test with a joinable thread would end the
    // process.
    for (auto& p : producers) p.join();
    // Runs what was still queued if the loop ended by its time limit.
    app.Step(0.01);

    ASSERT_EQ(total, kThreads * kActions);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kActions));
        // The actions of different threads may mix in any way; only the order within one thread is
        // promised.
        for (int i = 0; i < kActions; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST(Loom, QueueingAfterTheDispatcherIsGoneIsDropped) {
    std::atomic<int> ran{0};
    {
        testsupport::TestApp app;
        Loom::Initialize();
        auto* loom = app.Runtime().Find("Loom");
        ASSERT_NE(loom, nullptr);
        // Waits in the queue without a frame being run, so it is still pending when the dispatcher
        // is destroyed.
        Loom::QueueOnMainThread([&] { ++ran; });
        app.Runtime().Destroy(*loom);
        Loom::QueueOnMainThread([&] { ++ran; });
        Loom::QueueOnMainThread([&] { ++ran; }, 0.1f);
        std::thread([&] { Loom::QueueOnMainThread([&] { ++ran; }); }).join();
        // Longer than the delay of 0.1, so the timed action would have run by now if it had been
        // kept.
        app.StepFor(0.5);
        EXPECT_EQ(ran.load(), 0) << "also what was queued before is dropped with it";
    }
    // Neither dispatcher nor runtime exists any more, and the static call still has to be
    // harmless.
    Loom::QueueOnMainThread([&] { ++ran; });
    EXPECT_EQ(ran.load(), 0);
}

TEST(Loom, ProducersMayGoOnQueueingWhileTheApplicationShutsDown) {
    // These live outside the block because the producers go on using them after the application is
    // gone.
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0}, queued{0};
    std::vector<std::thread> producers;
    {
        testsupport::TestApp app;
        Loom::Initialize();
        for (int t = 0; t < 2; ++t) {
            producers.emplace_back([&, t] {
                while (!stop.load()) {
                    // One producer queues immediate actions and the other timed ones, so both ways
                    // in are in use during the shutdown.
                    Loom::QueueOnMainThread([&] { ++ran; }, t == 0 ? 0.0f : 0.01f);
                    ++queued;
                    std::this_thread::sleep_for(50us);
                }
            });
        }
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (ran.load() == 0 && std::chrono::steady_clock::now() < until) app.Step(0.01);
        // At least one action has run, so the dispatcher was really working when the shutdown
        // began.
        EXPECT_GT(ran.load(), 0);
    }  // the runtime and the dispatcher go while both producers still queue
    const int atEnd = ran.load();
    const int queuedAtEnd = queued.load();
    const auto until = std::chrono::steady_clock::now() + kBound;
    // Waits for twenty more queue calls after the shutdown. Without them the final check could
    // pass simply because nobody had queued anything. The time limit keeps a blocked producer from
    // holding this loop for ever.
    while (queued.load() < queuedAtEnd + 20 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    for (auto& p : producers) p.join();
    // None of the late actions ran: each was dropped, not kept or run on the thread that queued
    // it.
    EXPECT_EQ(ran.load(), atEnd);
}
