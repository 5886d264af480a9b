// The frame loop.
#include "engine/FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Log.h"

namespace engine {

// Drives the program one frame at a time: RunFrame reads the clock once, pays the elapsed time out
// in fixed steps, runs updates, tasks, delayed calls and end-of-frame work, and settles a pending
// quit last. Run repeats that, sleeping between frames, until a quit goes through. Callbacks and
// delayed calls draw their ids from one counter. Removing or cancelling only marks an entry, and
// the pass that walks its list erases it afterwards, so running callbacks may change the lists.
FrameLoop::FrameLoop(const IClock& clock) : m_Clock(clock) {}

FrameLoop::CallbackId FrameLoop::AddFixedUpdate(Callback fn) {
    m_Fixed.push_back({m_NextId, std::move(fn)});
    return m_NextId++;
}

FrameLoop::CallbackId FrameLoop::AddUpdate(Callback fn) {
    m_Update.push_back({m_NextId, std::move(fn)});
    return m_NextId++;
}

FrameLoop::CallbackId FrameLoop::AddEndOfFrame(Callback fn) {
    m_EndOfFrame.push_back({m_NextId, std::move(fn)});
    return m_NextId++;
}

void FrameLoop::RemoveCallback(CallbackId id) {
    // Ids are unique across the three lists, so no hint is needed as to which one holds the entry.
    // Marking leaves the indices of a walk in progress intact, and a marked entry not yet reached
    // is skipped in that same pass.
    for (auto* list : {&m_Fixed, &m_Update, &m_EndOfFrame}) {
        for (auto& e : *list) {
            if (e.id == id) e.removed = true;
        }
    }
}

FrameLoop::CallbackId FrameLoop::InvokeAfter(const void* owner, double seconds, Callback fn) {
    // The delay counts from the start time of the current frame, not from the moment of the call.
    // The stored frame number keeps even a zero delay from running in the frame that set it.
    m_Delayed.push_back({m_NextId, owner, FrameTime() + seconds, m_FrameCount, std::move(fn)});
    return m_NextId++;
}

void FrameLoop::CancelInvoke(CallbackId id) {
    for (auto& d : m_Delayed) {
        if (d.id == id) d.cancelled = true;
    }
}

void FrameLoop::CancelInvokes(const void* owner) {
    for (auto& d : m_Delayed) {
        if (d.owner == owner) d.cancelled = true;
    }
}

bool FrameLoop::IsInvokePending(CallbackId id) const {
    return std::any_of(m_Delayed.begin(), m_Delayed.end(),
                       [&](const Delayed& d) { return d.id == id && !d.cancelled; });
}

void FrameLoop::AddQuitHandler(QuitHandler handler) { m_QuitHandlers.push_back(std::move(handler)); }

void FrameLoop::RequestQuit() {
    if (!m_HasQuit) m_QuitRequested = true;
}

void FrameLoop::Guarded(const Callback& fn, const char* where) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Exception(std::string(where) + ": " + e.what());
    } catch (...) {
        Log::Exception(std::string(where) + ": unknown exception");
    }
}

void FrameLoop::RunList(std::vector<Entry>& list) {
    // Callbacks added meanwhile run from the next frame; the list may grow while we walk it.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        if (list[i].removed) continue;
        Callback fn = list[i].fn;  // a copy: the vector may reallocate under a running callback
        Guarded(fn, "frame callback");
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](const Entry& e) { return e.removed; }),
               list.end());
}

void FrameLoop::RunDelayed() {
    // Due calls run one at a time in the order they were set, so that one of them can still
    // cancel another that is due in the same frame. m_Delayed stays sorted by id.
    std::vector<CallbackId> due;
    for (const auto& d : m_Delayed) {
        if (!d.cancelled && d.frameSet < m_FrameCount && FrameTime() >= d.due) due.push_back(d.id);
    }
    for (CallbackId id : due) {
        auto it = std::lower_bound(m_Delayed.begin(), m_Delayed.end(), id,
                                   [](const Delayed& d, CallbackId key) { return d.id < key; });
        if (it == m_Delayed.end() || it->id != id || it->cancelled) continue;
        // Moved out and marked before the call, because the function may add delayed calls and
        // reallocate m_Delayed, and must no longer count as pending while it runs.
        Callback fn = std::move(it->fn);
        it->cancelled = true;
        Guarded(fn, "delayed call");
    }
    m_Delayed.erase(
        std::remove_if(m_Delayed.begin(), m_Delayed.end(), [](const Delayed& d) { return d.cancelled; }),
        m_Delayed.end());
}

void FrameLoop::RunQuit() {
    // Cleared before the handlers run, so a refused quit needs a new request. Every handler is
    // asked even after a refusal, and one that throws does not block the quit.
    m_QuitRequested = false;
    bool goAhead = true;
    for (auto& handler : m_QuitHandlers) {
        try {
            if (!handler()) goAhead = false;
        } catch (const std::exception& e) {
            Log::Exception(std::string("quit handler: ") + e.what());
        } catch (...) {
            Log::Exception("quit handler: unknown exception");
        }
    }
    if (goAhead) m_HasQuit = true;
}

void FrameLoop::RunFrame() {
    if (m_HasQuit) return;
    const double now = m_Clock.RealtimeSinceStartup();
    m_DeltaTime = m_Started ? std::max(0.0, now - FrameTime()) : 0.0;
    m_FrameTime.store(now, std::memory_order_relaxed);
    m_Started = true;
    ++m_FrameCount;
    m_Tasks.SetClock(m_FrameCount, now);

    m_FixedAccumulator += m_DeltaTime;
    int steps = 0;
    // With 0.05 s accumulated, two steps run and 0.01 s carries over. After a 1 s stall eight
    // steps use 0.16 s, and the remaining 0.84 s is cut to 0.02 s.
    while (m_FixedAccumulator >= kFixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
        RunList(m_Fixed);
        m_FixedAccumulator -= kFixedDeltaTime;
        ++steps;
    }
    // After a long stall the loop drops the steps it cannot catch up on.
    if (steps == kMaxFixedStepsPerFrame) m_FixedAccumulator = std::min(m_FixedAccumulator, kFixedDeltaTime);

    RunList(m_Update);
    m_Tasks.ResumeFrame(m_FrameCount, now);
    RunDelayed();
    m_Tasks.ResumeEndOfFrame(m_FrameCount);
    RunList(m_EndOfFrame);
    if (m_QuitRequested) RunQuit();
}

double FrameLoop::FrameInterval() const {
    if (m_VSyncCount > 0 && m_DisplayRefreshRate > 0) return m_VSyncCount / m_DisplayRefreshRate;
    return m_TargetFrameRate > 0 ? 1.0 / m_TargetFrameRate : 0;
}

void FrameLoop::Run() {
    double due = -1;  // when this frame was due to start
    while (!m_HasQuit) {
        const double start = m_Clock.RealtimeSinceStartup();
        const double frame = FrameInterval();
        // With a 0.010 s interval, a frame due at 0.020 that starts at 0.023 keeps its schedule,
        // so the next is still due at 0.030; one starting at 0.030 or later resets the schedule to
        // its own start.
        if (due < 0 || start - due >= frame) due = start;
        RunFrame();
        if (frame <= 0) {
            // Forgets the schedule, so that an interval set later starts from a fresh time.
            due = -1;
            continue;
        }
        due += frame;
        const double wait = due - m_Clock.RealtimeSinceStartup();
        if (wait <= 0) continue;
        if (m_Sleep) {
            m_Sleep(wait);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
}

}  // namespace engine
