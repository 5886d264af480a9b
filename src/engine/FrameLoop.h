// The frame loop: fixed steps of 0.02 s, per-frame updates, tasks, delayed calls, end of frame,
// and the orderly quit. Headless and windowed builds run the same loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Task.h"

namespace engine {

class FrameLoop {
public:
    static constexpr double kFixedDeltaTime = 0.02;
    static constexpr int kMaxFixedStepsPerFrame = 8;

    using Callback = std::function<void()>;
    using CallbackId = uint64_t;
    // A quit handler returns false to cancel the quit.
    using QuitHandler = std::function<bool()>;

    explicit FrameLoop(const IClock& clock);

    // Order within a frame: fixed steps, updates, tasks, delayed calls, end-of-frame tasks,
    // end-of-frame callbacks, then the quit when one was asked for.
    CallbackId AddFixedUpdate(Callback fn);
    CallbackId AddUpdate(Callback fn);
    CallbackId AddEndOfFrame(Callback fn);
    void RemoveCallback(CallbackId id);

    TaskScheduler& Tasks() { return m_Tasks; }

    // Calls fn once, in the first frame whose time is at least `seconds` later; cancellable.
    CallbackId InvokeAfter(const void* owner, double seconds, Callback fn);
    void CancelInvoke(CallbackId id);
    void CancelInvokes(const void* owner);
    bool IsInvokePending(CallbackId id) const;

    void AddQuitHandler(QuitHandler handler);
    // Asks for an orderly quit at the end of the current frame. Asking again changes nothing.
    void RequestQuit();
    bool QuitRequested() const { return m_QuitRequested; }
    bool HasQuit() const { return m_HasQuit; }

    // One frame at the clock's current time.
    void RunFrame();
    // Frames until the quit, one frame interval apart: a frame that ends early (a swap that does
    // not wait for the display) sleeps until the next one is due. Frames are due an interval apart,
    // so sleeps that overshoot are made up by the next ones; a frame that runs late starts the
    // schedule afresh instead of hurrying the frames after it.
    void Run();
    // With vertical sync asked for and a display to show the frames, every n-th refresh of the
    // display (n the sync count), whether or not the swap waits for it; else the target frame
    // rate's interval; 0 when neither is set (as fast as possible).
    double FrameInterval() const;
    // How the loop waits (tests give one that moves a fake clock).
    using Sleep = std::function<void(double seconds)>;
    void SetSleep(Sleep sleep) { m_Sleep = std::move(sleep); }
    void SetTargetFrameRate(int fps) { m_TargetFrameRate = fps; }
    int TargetFrameRate() const { return m_TargetFrameRate; }
    void SetVSyncCount(int n) { m_VSyncCount = n; }
    int VSyncCount() const { return m_VSyncCount; }
    // Refreshes per second of the display the frames go to; 0 without one (headless).
    void SetDisplayRefreshRate(double hz) { m_DisplayRefreshRate = hz; }

    // Safe to read from any thread (the dispatcher stamps timed work with it).
    double FrameTime() const { return m_FrameTime.load(std::memory_order_relaxed); }
    double DeltaTime() const { return m_DeltaTime; }
    uint64_t FrameCount() const { return m_FrameCount; }
    const IClock& Clock() const { return m_Clock; }

private:
    struct Entry {
        CallbackId id;
        Callback fn;
        bool removed = false;
    };
    struct Delayed {
        CallbackId id;
        const void* owner;
        double due;
        uint64_t frameSet;
        Callback fn;
        bool cancelled = false;
    };

    void RunList(std::vector<Entry>& list);
    void RunDelayed();
    void RunQuit();
    void Guarded(const Callback& fn, const char* where);

    const IClock& m_Clock;
    TaskScheduler m_Tasks;
    std::vector<Entry> m_Fixed, m_Update, m_EndOfFrame;
    std::vector<Delayed> m_Delayed;
    std::vector<QuitHandler> m_QuitHandlers;
    CallbackId m_NextId = 1;
    std::atomic<double> m_FrameTime{0};  // written by the frame only
    double m_DeltaTime = 0;
    double m_FixedAccumulator = 0;
    uint64_t m_FrameCount = 0;
    bool m_Started = false;
    bool m_QuitRequested = false;
    bool m_HasQuit = false;
    int m_TargetFrameRate = 0;
    Sleep m_Sleep;
    int m_VSyncCount = 0;
    double m_DisplayRefreshRate = 0;
};

}  // namespace engine
