// Main-thread dispatcher and worker pool.
#include "core/Loom.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace {

// Eight threads that live as long as the process; jobs are never more than the slots allow.
class WorkerPool {
public:
    WorkerPool() {
        for (int i = 0; i < Loom::maxThreads; ++i) m_Threads.emplace_back([this] { Work(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(m_Mutex);
            m_Stop = true;
        }
        m_Cv.notify_all();
        for (auto& t : m_Threads) t.join();
    }
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(m_Mutex);
            m_Jobs.push_back(std::move(job));
        }
        m_Cv.notify_one();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_Mutex);
                m_Cv.wait(lock, [this] { return m_Stop || !m_Jobs.empty(); });
                if (m_Jobs.empty()) return;
                job = std::move(m_Jobs.front());
                m_Jobs.pop_front();
            }
            job();
        }
    }
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::deque<std::function<void()>> m_Jobs;
    std::vector<std::thread> m_Threads;
    bool m_Stop = false;
};

WorkerPool& Pool() {
    static WorkerPool pool;
    return pool;
}

}  // namespace

Loom::Queues& Loom::SharedQueues() {
    static Queues queues;
    return queues;
}

void Loom::Initialize() {
    // RunAsync may come from a pool thread: once the instance exists, touch nothing else.
    if (initialized.load()) return;
    auto* rt = engine::Runtime::TryCurrent();
    if (!rt || rt->IsShuttingDown()) return;
    auto& go = rt->CreateObject("Loom");
    go.DontDestroyOnLoad();
    go.AddComponent<Loom>();
}

Loom* Loom::Current() {
    Initialize();
    return _current.load();
}

void Loom::Awake() {
    _current = this;
    initialized = true;
    auto& q = SharedQueues();
    std::scoped_lock lock(q.actionsLock, q.delayedLock);
    q.actions.clear();
    q.delayed.clear();
    q.accepting = true;
    queueNumber = ++lastQueueNumber;
}

void Loom::OnDestroy() {
    auto& q = SharedQueues();
    {
        // Once this returns no producer is still reading this instance's frame time.
        std::scoped_lock lock(q.actionsLock, q.delayedLock);
        q.accepting = false;
        queueNumber = 0;
        q.actions.clear();
        q.delayed.clear();
    }
    Loom* self = this;
    _current.compare_exchange_strong(self, nullptr);
    initialized = false;
}

void Loom::QueueOnMainThread(Action action, float time) {
    auto& q = SharedQueues();
    if (time == 0) {
        std::lock_guard lock(q.actionsLock);
        if (q.accepting) q.actions.push_back(std::move(action));
        return;
    }
    // Under the lock, while accepting, the instance and its runtime are alive: shut-down takes this
    // lock before they go. The frame time itself is atomic.
    std::lock_guard lock(q.delayedLock);
    if (!q.accepting) return;
    Loom* loom = _current.load();
    const double now = loom ? loom->runtime().Loop().FrameTime() : 0.0;
    q.delayed.push_back({now + time, std::move(action)});
}

void Loom::Update() {
    auto& q = SharedQueues();
    {
        std::lock_guard lock(q.actionsLock);
        _currentActions.clear();
        _currentActions.swap(q.actions);
    }
    // One failing action is logged; the others of the batch still run.
    for (auto& action : _currentActions) {
        try {
            action();
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Loom action: ") + e.what());
        } catch (...) {
            engine::Log::Exception("Loom action: unknown exception");
        }
    }
    _currentActions.clear();

    const double now = runtime().Loop().FrameTime();
    {
        std::lock_guard lock(q.delayedLock);
        _currentDelayed.clear();
        // The waiting ones go to a list kept from frame to frame, so a wait allocates nothing.
        _keptDelayed.clear();
        for (auto& item : q.delayed) {
            if (item.time <= now) {
                _currentDelayed.push_back(std::move(item));
            } else {
                _keptDelayed.push_back(std::move(item));
            }
        }
        q.delayed.swap(_keptDelayed);
        _keptDelayed.clear();
    }
    for (auto& item : _currentDelayed) {
        try {
            item.action();
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Loom delayed action: ") + e.what());
        } catch (...) {
            engine::Log::Exception("Loom delayed action: unknown exception");
        }
    }
    _currentDelayed.clear();
}

void Loom::RunAction(const Action& action) {
    try {
        action();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("background job failed: ") + e.what());
    } catch (...) {
        engine::Log::Warning("background job failed");
    }
    numThreads.fetch_sub(1);
}

void Loom::RunAsync(Action action) {
    Initialize();
    // A compare-and-swap takes the slot, so the bound holds whichever thread calls.
    for (;;) {
        int n = numThreads.load();
        if (n < maxThreads && numThreads.compare_exchange_weak(n, n + 1)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Pool().Post([action = std::move(action)] { RunAction(action); });
}

bool Loom::WaitForJobs(double timeoutSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (numThreads.load() > 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
