// The loopback listening socket.
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Opens a loopback TCP socket for a test's server, waits a bounded time for clients and hands over
// their connections. The listening socket blocks, so call Pending first where Accept must not
// wait.
LoopbackListener::LoopbackListener() {
    m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in `a` is still 0, so bind picks a free one and getsockname writes it back.
    if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_Fd, 4) != 0 ||
        ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ADD_FAILURE() << "cannot listen on loopback";
    }
    m_Port = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (m_Fd >= 0) ::close(m_Fd);
}

bool LoopbackListener::Pending(std::chrono::milliseconds wait) const {
    pollfd p{m_Fd, POLLIN, 0};
    // A timeout (0) and a failed poll (-1) both give false.
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 1;
}

// The caller owns the returned socket and must close it.
int LoopbackListener::Accept() { return ::accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC); }

}  // namespace testsupport
