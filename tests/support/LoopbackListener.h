// A listening TCP socket on 127.0.0.1 at a port the system picks, for the tests' own servers: what
// they serve never leaves the machine.
#pragma once

#include <chrono>

namespace testsupport {

class LoopbackListener {
public:
    // A test failure when the socket cannot listen.
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return m_Port; }
    // For a server that polls it together with its connections.
    int Fd() const { return m_Fd; }
    // Whether a client waits to be accepted, waiting up to `wait` for one.
    bool Pending(std::chrono::milliseconds wait) const;
    // The connected socket of a waiting client, or -1.
    int Accept();

private:
    int m_Fd = -1;
    int m_Port = 0;
};

}  // namespace testsupport
