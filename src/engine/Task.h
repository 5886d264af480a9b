// Tasks resumed each frame: C++20 coroutines that wait for the next frame, for seconds of frame
// time, for the end of the frame, for a condition, or for another task. A task belongs to an
// owner and stops with it.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace engine {

class TaskScheduler;
struct TaskRoot;

class [[nodiscard]] Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        TaskRoot* root = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task() = default;
    explicit Task(Handle h) : m_Handle(h) {}
    Task(Task&& other) noexcept : m_Handle(std::exchange(other.m_Handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            m_Handle = std::exchange(other.m_Handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool Valid() const { return static_cast<bool>(m_Handle); }
    Handle Release() { return std::exchange(m_Handle, {}); }

    // Awaiting a task runs it inside the awaiting one; its waits are the awaiting task's waits and
    // its exception comes out of the co_await.
    bool await_ready() const noexcept { return !m_Handle || m_Handle.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        m_Handle.promise().root = parent.promise().root;
        m_Handle.promise().continuation = parent;
        return m_Handle;
    }
    void await_resume() {
        if (m_Handle && m_Handle.promise().error) std::rethrow_exception(m_Handle.promise().error);
    }

private:
    void Reset() {
        if (m_Handle) m_Handle.destroy();
        m_Handle = {};
    }
    Handle m_Handle;
};

using TaskId = uint64_t;

enum class WaitKind { None, NextFrame, Seconds, Until, While, EndOfFrame };

// One running task: its outermost coroutine and what it waits for.
struct TaskRoot {
    TaskId id = 0;
    const void* owner = nullptr;
    TaskScheduler* scheduler = nullptr;
    Task::Handle top;
    std::coroutine_handle<> leaf;
    WaitKind wait = WaitKind::None;
    uint64_t frameSet = 0;
    double due = 0;
    std::function<bool()> predicate;
    bool running = false;
    bool stopped = false;
    bool done = false;
};

class TaskScheduler {
public:
    TaskScheduler() = default;
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Runs the task at once up to its first wait. An exception ends only that task; it is logged.
    TaskId Start(Task task, const void* owner = nullptr);
    void Stop(TaskId id);
    void StopAll(const void* owner);
    void StopEverything();
    bool IsRunning(TaskId id) const;
    size_t Count() const;

    // Resumes the tasks whose wait is over: `frame` counts frames, `time` is the frame's time.
    void ResumeFrame(uint64_t frame, double time);
    void ResumeEndOfFrame(uint64_t frame);

    uint64_t Frame() const { return m_Frame; }
    double Time() const { return m_Time; }
    void SetClock(uint64_t frame, double time) {
        m_Frame = frame;
        m_Time = time;
    }

private:
    void Resume(TaskRoot& root);
    void Sweep();

    std::list<std::unique_ptr<TaskRoot>> m_Roots;
    TaskId m_NextId = 1;
    int m_InPass = 0;
    uint64_t m_Frame = 0;
    double m_Time = 0;
};

namespace detail {
template <typename Setup>
struct WaitAwaiter {
    Setup setup;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) {
        TaskRoot* root = h.promise().root;
        root->leaf = h;
        root->frameSet = root->scheduler->Frame();
        setup(*root);
    }
    void await_resume() const noexcept {}
};
template <typename Setup>
WaitAwaiter<Setup> MakeWait(Setup s) {
    return WaitAwaiter<Setup>{std::move(s)};
}
}  // namespace detail

// co_await NextFrame(): resume in the next frame.
inline auto NextFrame() {
    return detail::MakeWait([](TaskRoot& r) { r.wait = WaitKind::NextFrame; });
}
// co_await WaitSeconds(s): resume in the first later frame whose time is at least s seconds on.
inline auto WaitSeconds(double seconds) {
    return detail::MakeWait([seconds](TaskRoot& r) {
        r.wait = WaitKind::Seconds;
        r.due = r.scheduler->Time() + seconds;
    });
}
// co_await EndOfFrame(): resume after this frame's updates.
inline auto EndOfFrame() {
    return detail::MakeWait([](TaskRoot& r) { r.wait = WaitKind::EndOfFrame; });
}
// co_await WaitUntil(pred): tested once per frame from the next frame on.
inline auto WaitUntil(std::function<bool()> pred) {
    return detail::MakeWait([pred = std::move(pred)](TaskRoot& r) mutable {
        r.wait = WaitKind::Until;
        r.predicate = std::move(pred);
    });
}
inline auto WaitWhile(std::function<bool()> pred) {
    return detail::MakeWait([pred = std::move(pred)](TaskRoot& r) mutable {
        r.wait = WaitKind::While;
        r.predicate = std::move(pred);
    });
}

}  // namespace engine
