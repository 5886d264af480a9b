// Real time since start-up, in seconds. The steady clock runs the program; tests step a fake one.
#pragma once

#include <atomic>
#include <chrono>

namespace engine {

class IClock {
public:
    virtual ~IClock() = default;
    virtual double RealtimeSinceStartup() const = 0;
};

class SteadyClock : public IClock {
public:
    SteadyClock() : m_Start(std::chrono::steady_clock::now()) {}
    double RealtimeSinceStartup() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    }

private:
    std::chrono::steady_clock::time_point m_Start;
};

// Moves only when told to; safe to read from any thread.
class FakeClock : public IClock {
public:
    explicit FakeClock(double start = 0) : m_Now(start) {}
    double RealtimeSinceStartup() const override { return m_Now.load(std::memory_order_relaxed); }
    void Advance(double seconds) { m_Now.store(m_Now.load() + seconds, std::memory_order_relaxed); }
    void Set(double seconds) { m_Now.store(seconds, std::memory_order_relaxed); }

private:
    std::atomic<double> m_Now;
};

}  // namespace engine
