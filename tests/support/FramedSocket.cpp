// Socket and frame handling of the tests' loopback connections.
#include "support/FramedSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace testsupport {

using namespace std::chrono_literals;

// Wraps one TCP socket that carries framed messages. The direction given here is that of the
// frames this end receives; Encode uses the opposite one. Connect or Adopt supplies the socket,
// Receive moves its bytes into the reader, and ReadMessage takes whole payloads from there and
// decodes them. The object owns the socket and closes it when destroyed.
FramedSocket::FramedSocket(std::string key, EFrameDirection incoming)
    : m_Key(std::move(key)), m_Incoming(incoming), m_Reader(incoming) {}

FramedSocket::~FramedSocket() { Close(); }

bool FramedSocket::Connect(int port, const char* from) {
    // Going through Adopt closes any earlier connection first.
    Adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (m_Fd < 0) return false;
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Binding to `from` sets the address the peer sees this connection come from; the port
        // stays 0, so the system picks one.
        if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
            ::bind(m_Fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            Close();
            return false;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        Close();
        return false;
    }
    return true;
}

// Takes over the descriptor. The reader is made anew because half a frame from the old connection
// would spoil the first one of the new.
void FramedSocket::Adopt(int fd) {
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = fd;
    m_Reader = FrameReader(m_Incoming);
}

bool FramedSocket::Send(std::string_view bytes) {
    if (m_Fd < 0) return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error here instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> FramedSocket::Encode(std::string_view json) const {
    return m_Incoming == EFrameDirection::Outbound ? ServerFrame::EncodeInbound(m_Key, json)
                                                   : ServerFrame::EncodeOutbound(m_Key, json);
}

bool FramedSocket::SendMessage(std::string_view json) {
    const auto frame = Encode(json);
    // A message that can't be encoded sends nothing.
    return frame && Send(*frame);
}

bool FramedSocket::Receive() {
    const auto free = m_Reader.FreeSpace();
    // Reads straight into the reader's buffer; one call may bring part of a frame or several. 0
    // means the peer has closed.
    const ssize_t n = ::recv(m_Fd, free.data(), free.size(), 0);
    if (n <= 0) return false;
    m_Reader.Commit(static_cast<size_t>(n));
    return true;
}

std::optional<std::string> FramedSocket::Decode(std::string_view payload) const {
    return ServerFrame::DecodePayload(m_Incoming, m_Key, payload);
}

std::optional<std::string> FramedSocket::ReadMessage(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (IsOpen()) {
        // The reader is asked before the socket: an earlier read may have brought two messages,
        // and poll would not report the second. A payload that fails to decode ends the call with
        // nullopt, just like a timeout.
        if (auto payload = NextPayload()) return Decode(*payload);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Waits in slices of at most 20 ms, so IsOpen is looked at again in between.
        if (!Readable(std::min<std::chrono::milliseconds>(left, 20ms))) continue;
        if (!Receive()) return std::nullopt;
    }
    return std::nullopt;
}

bool FramedSocket::ClosedByPeer(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    char buf[4096];
    while (IsOpen() && std::chrono::steady_clock::now() < until) {
        if (!Readable(50ms)) continue;
        // Bytes still arriving are thrown away, so call this only when no more messages are
        // wanted. A reset counts as closed, too.
        if (::recv(m_Fd, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

bool FramedSocket::Readable(std::chrono::milliseconds wait) const {
    pollfd p{m_Fd, POLLIN, 0};
    // poll also returns 1 for a hang-up or an error, so the recv that follows gets to see it. A
    // timeout or an interrupted wait gives false.
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 1;
}

}  // namespace testsupport
