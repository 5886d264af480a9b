// The road from other threads back to the main thread (actions run in the next frame), and the
// small worker pool for short background jobs (at most 8 at once).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/GameObject.h"

class Loom : public engine::Component {
public:
    using Action = std::function<void()>;

    static constexpr int maxThreads = 8;

    // Creates the "Loom" object when the application runs and none exists yet.
    static void Initialize();
    static Loom* Current();

    // Callable from any thread. time 0: the next frame; otherwise the first frame whose time is
    // at least `time` seconds later. Dropped once the application has shut down.
    static void QueueOnMainThread(Action action, float time = 0);

    // The number of the main-thread queue now taking actions, 0 while none does; each start of the
    // queue takes a new one. Work kept in a list of its own beside the queue drops what an earlier
    // queue was to run, as the queue drops its actions at shut-down.
    static uint64_t QueueNumber() { return queueNumber.load(); }

    // Runs the action on a pool thread; waits in 1 ms sleeps while 8 jobs run. An exception in the
    // job is logged and dropped; the slot is released all the same.
    static void RunAsync(Action action);
    static int RunningJobs() { return numThreads.load(); }
    // Waits until no pool job runs (the quit path, so that saves finish); false on time-out.
    static bool WaitForJobs(double timeoutSeconds);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct DelayedQueueItem {
        double time;
        Action action;
    };
    struct Queues {
        std::mutex actionsLock;
        std::vector<Action> actions;
        std::mutex delayedLock;
        std::vector<DelayedQueueItem> delayed;
        bool accepting = false;  // written holding both locks, read holding either
    };
    static Queues& SharedQueues();
    static void RunAction(const Action& action);

    static inline std::atomic<int> numThreads{0};
    static inline std::atomic<uint64_t> queueNumber{0};
    static inline uint64_t lastQueueNumber = 0;  // written holding both locks
    static inline std::atomic<Loom*> _current{nullptr};
    static inline std::atomic<bool> initialized{false};

    std::vector<Action> _currentActions;
    std::vector<DelayedQueueItem> _currentDelayed;
    std::vector<DelayedQueueItem> _keptDelayed;
};
