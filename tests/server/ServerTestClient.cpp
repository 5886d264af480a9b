// Socket and frame handling of the server test client.
#include "server/ServerTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/ServerFrame.h"

namespace servertest {

ServerTestClient::ServerTestClient(int port, std::string key) : m_Key(std::move(key)) {
    m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_Fd >= 0 && ::connect(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
}

ServerTestClient::~ServerTestClient() {
    if (m_Fd >= 0) ::close(m_Fd);
}

bool ServerTestClient::SendRaw(const std::string& bytes) {
    if (m_Fd < 0) return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool ServerTestClient::Send(const nlohmann::json& message) {
    const auto frame = ServerFrame::EncodeOutbound(m_Key, message.dump());
    return frame && SendRaw(*frame);
}

std::optional<nlohmann::json> ServerTestClient::Read(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (m_Fd >= 0) {
        if (auto payload = m_Reader.Next(0)) {
            const auto text = ServerFrame::DecodeInboundPayload(m_Key, *payload);
            if (!text) return std::nullopt;
            return nlohmann::json::parse(*text, nullptr, false);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{m_Fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 50))) != 1) continue;
        const auto free = m_Reader.FreeSpace();
        const ssize_t n = ::recv(m_Fd, free.data(), free.size(), 0);
        if (n <= 0) return std::nullopt;
        m_Reader.Commit(static_cast<size_t>(n));
    }
    return std::nullopt;
}

std::optional<nlohmann::json> ServerTestClient::Ask(const nlohmann::json& message) {
    if (!Send(message)) return std::nullopt;
    return Read();
}

bool ServerTestClient::ClosedByServer(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    char buf[4096];
    while (m_Fd >= 0 && std::chrono::steady_clock::now() < until) {
        pollfd p{m_Fd, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        const ssize_t n = ::recv(m_Fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
    return false;
}

}  // namespace servertest
