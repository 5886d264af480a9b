// Listening socket, accept thread and the per-client threads of the local game server.
#include "server/GameServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include "engine/Log.h"
#include "net/FrameReader.h"
#include "net/ServerFrame.h"
#include "server/ServerJson.h"

struct GameServer::Client {
    int fd = -1;
    std::string peer;
    std::thread thread;
    std::atomic<bool> done{false};
};

namespace {

using Clock = std::chrono::steady_clock;

// A pass waits at most this long, so the frame reader's stall rule and the idle rule are checked.
constexpr int passMs = 200;
// The reader holds one whole frame of the client's largest size and a little of the next.
constexpr size_t readerCapacity = ServerFrame::outboundHeaderSize + ServerFrame::maxOutboundPayload + 4096;

int64_t WholeSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

std::string AddressText(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
}

bool SendAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // includes the send time-out
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

GameServer::GameServer(ServerSettings settings, ServerStore& store)
    : m_Settings(std::move(settings)), m_Service(m_Settings, store) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(const std::string& bindAddress, int port, std::string& error) {
    if (m_ListenFd >= 0) {
        error = "the server already runs";
        return false;
    }
    if (port < 0 || port > 65535) {
        error = "the port must be from 0 to 65535";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(bindAddress.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0 || !found) {
        error = "not a numeric address: " + bindAddress;
        if (found) ::freeaddrinfo(found);
        return false;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        ::freeaddrinfo(found);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool bound = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 64) == 0;
    const int bindErrno = errno;
    ::freeaddrinfo(found);
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (!bound || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        error =
            "cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " + std::strerror(bindErrno);
        ::close(fd);
        return false;
    }
    m_StopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_StopFd < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_ListenFd = fd;
    m_Address = AddressText(local);
    m_Port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port)
                                         : ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
    m_Stopping = false;
    try {
        m_AcceptThread = std::thread([this] { AcceptLoop(); });
    } catch (const std::exception& e) {
        error = std::string("cannot start the accept thread: ") + e.what();
        ::close(m_ListenFd);
        ::close(m_StopFd);
        m_ListenFd = m_StopFd = -1;
        return false;
    }
    return true;
}

std::string GameServer::Endpoint() const { return m_Address; }

void GameServer::Stop() {
    if (m_ListenFd < 0) return;
    m_Stopping = true;
    const uint64_t one = 1;
    if (::write(m_StopFd, &one, sizeof one) < 0) {
        // Cannot happen with a fresh eventfd; the passes still see m_Stopping within passMs.
    }
    if (m_AcceptThread.joinable()) m_AcceptThread.join();
    ReapFinished(true);
    ::close(m_ListenFd);
    ::close(m_StopFd);
    m_ListenFd = m_StopFd = -1;
}

void GameServer::ReapFinished(bool all) {
    std::vector<std::unique_ptr<Client>> finished;
    {
        std::lock_guard lock(m_ClientsLock);
        for (auto it = m_Clients.begin(); it != m_Clients.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_Clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        if (c->thread.joinable()) c->thread.join();
    }
}

void GameServer::AcceptLoop() {
    try {
        while (!m_Stopping) {
            pollfd p[2] = {{m_ListenFd, POLLIN, 0}, {m_StopFd, POLLIN, 0}};
            const int rc = ::poll(p, 2, 1000);
            ReapFinished(false);
            if (m_Stopping) break;
            if (rc < 0 && errno != EINTR) {
                engine::Log::Error(std::string("server: poll failed: ") + std::strerror(errno));
                std::this_thread::sleep_for(std::chrono::milliseconds(passMs));
                continue;
            }
            if (rc <= 0 || !(p[0].revents & POLLIN)) continue;
            sockaddr_storage peer{};
            socklen_t len = sizeof peer;
            const int fd = ::accept4(m_ListenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors and the like: wait a little rather than spin.
                if (errno != EINTR && errno != ECONNABORTED) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(passMs));
                }
                continue;
            }
            if (m_ClientCount.load() >= m_Settings.maxClients) {
                engine::Log::Warning("server: too many clients, refused " + AddressText(peer));
                ::close(fd);
                continue;
            }
            timeval tv{sendTimeoutMs / 1000, (sendTimeoutMs % 1000) * 1000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto client = std::make_unique<Client>();
            client->fd = fd;
            client->peer = AddressText(peer);
            Client& ref = *client;
            std::lock_guard lock(m_ClientsLock);
            try {
                m_Clients.push_back(std::move(client));
            } catch (const std::exception&) {
                ::close(fd);
                continue;
            }
            ++m_ClientCount;
            try {
                ref.thread = std::thread([this, &ref] { Serve(ref); });
            } catch (const std::exception& e) {
                engine::Log::Error(std::string("server: cannot start a client thread: ") + e.what());
                m_Clients.pop_back();
                --m_ClientCount;
                ::close(fd);
            }
        }
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("server: the accept loop failed: ") + e.what());
    } catch (...) {
        engine::Log::Exception("server: the accept loop failed");
    }
}

void GameServer::Serve(Client& client) {
    try {
        engine::Log::Info("server: client connected from " + client.peer);
        const std::string& key = m_Settings.serverKey;
        FrameReader reader(EFrameDirection::Outbound, readerCapacity);
        GameSession session;
        const auto idle = std::chrono::duration<double>(m_Settings.idleTimeoutSeconds);
        auto lastFrame = Clock::now();
        const char* reason = nullptr;

        // Decodes and answers one frame; false when the client is to be dropped.
        auto handle = [&](const std::string& payload) {
            const auto text = ServerFrame::DecodePayload(EFrameDirection::Outbound, key, payload);
            if (!text || text->size() > maxRequestText || !server::NestingWithin(*text, maxRequestDepth)) {
                reason = "it sent a frame that does not decode";
                return false;
            }
            const auto request = nlohmann::json::parse(*text, nullptr, false);
            if (request.is_discarded() || !request.is_object() || !request.contains("func") ||
                !request["func"].is_string()) {
                reason = "it sent a message without a \"func\" name";
                return false;
            }
            lastFrame = Clock::now();
            for (const auto& reply : m_Service.Handle(session, request)) {
                const auto frame = ServerFrame::EncodeInbound(
                    key, reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
                if (!frame) {
                    engine::Log::Error("server: a \"" + reply.value("func", std::string()) +
                                       "\" reply is too long for a frame and was not sent");
                    continue;
                }
                if (!SendAll(client.fd, *frame)) {
                    reason = "a send failed";
                    return false;
                }
            }
            return true;
        };

        while (!m_Stopping && !reason) {
            pollfd p[2] = {{client.fd, POLLIN, 0}, {m_StopFd, POLLIN, 0}};
            const int rc = ::poll(p, 2, passMs);
            if (m_Stopping) break;
            if (rc < 0 && errno != EINTR) {
                reason = "poll failed";
                break;
            }
            if (rc > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const auto free = reader.FreeSpace();
                const ssize_t n = ::recv(client.fd, free.data(), free.size(), 0);
                if (n == 0) {
                    reason = "it closed the connection";
                    break;
                }
                if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    reason = "a receive failed";
                    break;
                }
                if (n > 0) reader.Commit(static_cast<size_t>(n));
            }
            // Every complete frame of the buffer, and garbage skipped up to the next header.
            for (;;) {
                const size_t before = reader.Size();
                if (auto payload = reader.Next(WholeSeconds())) {
                    if (!handle(*payload)) break;
                    continue;
                }
                if (reader.Size() == before) break;
            }
            if (!reason && reader.FreeSpace().empty()) reason = "it sent more than a frame holds";
            if (!reason && Clock::now() - lastFrame > idle) reason = "no whole frame within the idle time";
        }
        engine::Log::Info("server: client " + client.peer +
                          " dropped: " + (reason ? reason : "the server stops"));
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("server: a client thread failed: ") + e.what());
    } catch (...) {
        engine::Log::Exception("server: a client thread failed");
    }
    ::close(client.fd);
    --m_ClientCount;
    client.done = true;
}
