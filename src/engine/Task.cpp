// The task scheduler: one list of running tasks, resumed by the frame loop.
#include "engine/Task.h"

#include <algorithm>

#include "engine/Log.h"

namespace engine {

// Resumes suspended coroutines from a list, where each entry holds a task's outermost frame and
// the innermost one now waiting. Start runs a task to its first wait, whose awaiter records the
// suspended handle, the frame number and the wait kind in the root; ResumeFrame and
// ResumeEndOfFrame test those fields and resume the leaf. When a coroutine ends, this awaiter
// jumps into the one that awaited it or, if there is none, marks the root done. Dead roots are
// only flagged during a pass; Sweep frees them once m_InPass is back to zero.
std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.root) p.root->done = true;
    return std::noop_coroutine();
}

TaskScheduler::~TaskScheduler() { StopEverything(); }

TaskId TaskScheduler::Start(Task task, const void* owner) {
    if (!task.Valid()) return 0;
    auto root = std::make_unique<TaskRoot>();
    root->id = m_NextId++;
    root->owner = owner;
    root->scheduler = this;
    root->top = task.Release();
    // Set before the first resume, since the wait awaiters reach the root through the promise.
    root->top.promise().root = root.get();
    root->leaf = root->top;
    root->frameSet = m_Frame;
    TaskRoot& ref = *root;
    // Copied out because the Sweep below may free the root.
    const TaskId id = ref.id;
    m_Roots.push_back(std::move(root));
    ++m_InPass;
    Resume(ref);
    --m_InPass;
    Sweep();  // a task that ended at once is gone after this
    return id;
}

void TaskScheduler::Resume(TaskRoot& root) {
    // Cleared before resuming, because the next wait writes these fields while resume() is still
    // running.
    root.wait = WaitKind::None;
    root.predicate = nullptr;
    root.running = true;
    root.leaf.resume();
    root.running = false;
    if (root.done) {
        // An awaited task's exception is rethrown in its parent, so only one that left the
        // outermost coroutine is found here.
        if (root.top.promise().error) {
            try {
                std::rethrow_exception(root.top.promise().error);
            } catch (const std::exception& e) {
                Log::Exception(std::string("task failed: ") + e.what());
            } catch (...) {
                Log::Exception("task failed with an unknown exception");
            }
        }
    }
}

// Inside a pass this only sets the flag, so a task can stop itself without its frame vanishing
// under it.
void TaskScheduler::Stop(TaskId id) {
    for (auto& r : m_Roots) {
        if (r->id == id) r->stopped = true;
    }
    Sweep();
}

void TaskScheduler::StopAll(const void* owner) {
    for (auto& r : m_Roots) {
        if (r->owner == owner) r->stopped = true;
    }
    Sweep();
}

void TaskScheduler::StopEverything() {
    for (auto& r : m_Roots) r->stopped = true;
    Sweep();
}

bool TaskScheduler::IsRunning(TaskId id) const {
    return std::any_of(m_Roots.begin(), m_Roots.end(),
                       [&](const auto& r) { return r->id == id && !r->done && !r->stopped; });
}

size_t TaskScheduler::Count() const {
    return static_cast<size_t>(std::count_if(m_Roots.begin(), m_Roots.end(),
                                             [](const auto& r) { return !r->done && !r->stopped; }));
}

void TaskScheduler::ResumeFrame(uint64_t frame, double time) {
    // Set first, so that waits begun in this pass count from this frame: WaitSeconds(2) at time 5
    // is due at 7.
    SetClock(frame, time);
    ++m_InPass;
    // Tasks started during the pass land at the end of the list with frameSet == frame and wait.
    for (auto it = m_Roots.begin(); it != m_Roots.end(); ++it) {
        TaskRoot& r = **it;
        // A wait begun in frame 10 is passed over by ResumeFrame(10) and first tested in frame 11.
        if (r.done || r.stopped || r.running || r.frameSet >= frame) continue;
        bool ready = false;
        switch (r.wait) {
            case WaitKind::NextFrame: ready = true; break;
            case WaitKind::Seconds: ready = time >= r.due; break;
            case WaitKind::Until: ready = r.predicate && r.predicate(); break;
            case WaitKind::While: ready = !r.predicate || !r.predicate(); break;
            case WaitKind::None:
            case WaitKind::EndOfFrame: break;
        }
        // The predicate may itself have stopped this task.
        if (ready && !r.stopped) Resume(r);
    }
    --m_InPass;
    Sweep();
}

void TaskScheduler::ResumeEndOfFrame(uint64_t frame) {
    ++m_InPass;
    for (auto it = m_Roots.begin(); it != m_Roots.end(); ++it) {
        TaskRoot& r = **it;
        if (r.done || r.stopped || r.running || r.wait != WaitKind::EndOfFrame || r.frameSet > frame) continue;
        Resume(r);
    }
    --m_InPass;
    Sweep();
}

void TaskScheduler::Sweep() {
    if (m_InPass > 0) return;
    // Destroying a frame can run code that stops other tasks; take the dead out first, and go
    // round again for what that stopped.
    bool again = true;
    while (again) {
    again = false;
    std::list<std::unique_ptr<TaskRoot>> dead;
    for (auto it = m_Roots.begin(); it != m_Roots.end();) {
        if (((*it)->done || (*it)->stopped) && !(*it)->running) {
            auto next = std::next(it);
            dead.splice(dead.end(), m_Roots, it);
            it = next;
        } else {
            ++it;
        }
    }
    // Makes a Sweep called from a destructor return at once; the outer loop picks up what it
    // flagged.
    ++m_InPass;
    for (auto& r : dead) {
        if (r->top) r->top.destroy();
    }
    --m_InPass;
    again = !dead.empty();
    }
}

}  // namespace engine
