// One background listing or search of the song library: its own thread, progress and done flag.
// Every job has state of its own, so a stopped job's late writes never reach the job after it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class LibraryJob {
public:
    // What the thread shares with the main thread.
    struct Progress {
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::atomic<float> percent{0};

        bool Stopped() const { return stop.load(std::memory_order_relaxed); }
        void SetPercent(float value) { percent.store(value, std::memory_order_relaxed); }
    };
    using Work = std::function<void(Progress&)>;

    // Starts the work on a thread named `name` (cut to what the system keeps). The work tests
    // Stopped() between folders; done is set when it returns, also after an exception (logged).
    LibraryJob(std::string name, Work work);
    // Stops the work and waits for the thread.
    ~LibraryJob();
    LibraryJob(const LibraryJob&) = delete;
    LibraryJob& operator=(const LibraryJob&) = delete;

    // The work has returned; what it built may be read now.
    bool IsDone() const { return m_Progress->done.load(std::memory_order_acquire); }
    float Percent() const { return m_Progress->percent.load(std::memory_order_relaxed); }
    // Asks the work to stop at its next test; returns at once.
    void Stop() { m_Progress->stop.store(true, std::memory_order_relaxed); }
    void Join();
    // The job's progress and done flag, for a watcher that may outlive the job object.
    std::shared_ptr<const Progress> State() const { return m_Progress; }

private:
    std::shared_ptr<Progress> m_Progress;
    std::thread m_Thread;
};
