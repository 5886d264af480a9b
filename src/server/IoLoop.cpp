// The loop's threads: a handler that throws is logged and the thread goes back to the loop.
#include "server/IoLoop.h"

#include <exception>

#include "engine/Log.h"

namespace server {

IoLoop::~IoLoop() { Stop(); }

bool IoLoop::Start(int threads, std::string& error) {
    if (Running()) return true;
    // Clears the stopped state that Stop leaves behind; without it run() would return at once when
    // the loop is started again.
    m_Context.restart();
    // Keeps run() from returning while nothing is queued, so it must be in place before the first
    // thread enters Run.
    m_Work.emplace(m_Context.get_executor());
    for (int i = 0; i < threads; ++i) {
        try {
            m_Threads.emplace_back([this] { Run(); });
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("server: cannot start a network thread: ") + e.what());
            // Threads already started stay: if the third of four fails, the loop runs on two and
            // Start still returns true.
            break;
        }
    }
    if (m_Threads.empty()) {
        m_Work.reset();
        error = "cannot start a network thread";
        return false;
    }
    return true;
}

// Must not be called from a handler: a loop thread cannot join itself.
void IoLoop::Stop() {
    m_Work.reset();
    m_Context.stop();
    for (auto& t : m_Threads) {
        if (t.joinable()) t.join();
    }
    m_Threads.clear();
}

void IoLoop::Run() {
    for (;;) {
        try {
            m_Context.run();
            return;
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("server: a network handler failed: ") + e.what());
        } catch (...) {
            engine::Log::Exception("server: a network handler failed");
        }
    }
}

}  // namespace server
