// The server's one event loop: every socket and timer of every listener runs on it, served by a
// few threads. A thread per connection would make idle connections cost threads; here they cost
// only their sockets and buffers. A further listener (an HTTP port) takes Context() as well.
#pragma once

#include <asio.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace server {

class IoLoop {
public:
    IoLoop() = default;
    ~IoLoop();
    IoLoop(const IoLoop&) = delete;
    IoLoop& operator=(const IoLoop&) = delete;

    // Starts `threads` threads on the loop; false, with the reason, when none could be started.
    bool Start(int threads, std::string& error);
    // Ends the loop and joins its threads; what was not run yet stays queued until the loop is
    // destroyed or started again. Idempotent.
    void Stop();
    bool Running() const { return !m_Threads.empty(); }

    asio::io_context& Context() { return m_Context; }

private:
    void Run();

    asio::io_context m_Context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_Work;
    std::vector<std::thread> m_Threads;
};

}  // namespace server
