// Sockets, threads and dispatch of the server connections. Each connection has its own state (socket,
// threads, receive buffer), so a new connection never sees bytes or threads of an old one.
#include "net/SocketClient4.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "core/Loom.h"
#include "engine/Log.h"
#include "net/AESHelper.h"
#include "net/FrameReader.h"
#include "net/ServerFrame.h"

static_assert(SocketClient4::BUFFER_SIZE == ServerFrame::receiveBufferSize);

const char* const SocketClient4::connectedText = "服务器连接成功";
const char* const SocketClient4::connectFailedText = "连接服务器失败，是否重试？";
const char* const SocketClient4::disconnectText = "服务端断开连接，是否重连？";

// One connection attempt and, once it stands, the connection itself.
struct SocketClient4::Connection {
    explicit Connection(std::string k) : key(std::move(k)) {}
    const std::string key;
    // Cleared by a close; every thread of this connection ends when it sees it cleared.
    std::atomic<bool> isReceiveThreadRun{true};
    // The peer closed or a receive failed; the next send reports the loss.
    std::atomic<bool> broken{false};
    // Published by the connect worker once connected; closed only under the send lock, after
    // both threads have been joined.
    std::atomic<int> m_Socket{-1};
    std::thread connectThread;
    std::thread m_ThreadReceive;
    std::mutex sendLock;  // one frame goes out whole before the next; also guards closing the socket
    std::mutex wakeLock;
    std::condition_variable wake;
    // The name lookup's answer, once it came (guarded by wakeLock).
    std::optional<Resolution> lookup;

    // Sleeps up to ms; returns early once the connection is closed.
    void Wait(int ms) {
        std::unique_lock lock(wakeLock);
        wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !isReceiveThreadRun.load(); });
    }
    void Stop() {
        {
            std::lock_guard lock(wakeLock);
            isReceiveThreadRun = false;
        }
        wake.notify_all();
    }
};

struct SocketClient4::Shared : std::enable_shared_from_this<Shared> {
    std::string m_Host;
    int m_Port = 0;
    std::optional<std::string> explicitKey;
    Resolver resolver = &SocketClient4::SystemResolver;  // main thread
    int lookupTimeout = lookupTimeoutMs;

    // The failures logged since the connection last worked; each is logged once meanwhile.
    std::mutex failureLock;
    std::set<std::string> loggedFailures;

    std::mutex callbackLock;
    std::map<std::string, MessageCallback> m_MessageCallBack;

    // Guards `connection`. Nothing is logged while it is held: a log sink may send a report.
    mutable std::mutex stateLock;
    std::shared_ptr<Connection> connection;

    std::string KeyText() const {
        if (explicitKey) return *explicitKey;
        return AESHelper::Key(0).value_or(std::string());
    }

    void Call(const std::string& method, const std::string& str) {
        MessageCallback handler;
        {
            std::lock_guard lock(callbackLock);
            const auto it = m_MessageCallBack.find(method);
            if (it == m_MessageCallBack.end() || !it->second) return;
            handler = it->second;  // a copy: the handler may register others
        }
        handler(str);
    }

    std::shared_ptr<Connection> Current() const {
        std::lock_guard lock(stateLock);
        return connection;
    }

    // Takes the connection out if it is still the current one; true when it was.
    bool Detach(const std::shared_ptr<Connection>& conn) {
        std::lock_guard lock(stateLock);
        if (!conn || connection != conn) return false;
        connection.reset();
        return true;
    }

    // Stops and joins the connection's threads and closes its socket. Never from its own threads.
    void Teardown(const std::shared_ptr<Connection>& conn) {
        conn->Stop();
        // Wakes a send or receive blocked on the socket; the descriptor stays open until closed below.
        const int early = conn->m_Socket.load();
        if (early >= 0) ::shutdown(early, SHUT_RDWR);
        if (conn->connectThread.joinable()) conn->connectThread.join();
        if (conn->m_ThreadReceive.joinable()) conn->m_ThreadReceive.join();
        std::lock_guard lock(conn->sendLock);
        const int fd = conn->m_Socket.exchange(-1);
        if (fd >= 0) ::close(fd);
    }

    // Logs a failure of the connection with its cause, once until the connection works again:
    // retries against a server that stays away or keeps failing say it once. Never under stateLock.
    void LogFailure(engine::LogType type, const std::string& text) {
        {
            std::lock_guard lock(failureLock);
            if (!loggedFailures.insert(text).second) return;
        }
        engine::LogHub::Instance().Write(type, text);
    }
    // The connection works: the next failure is news again.
    void ForgetFailures() {
        std::lock_guard lock(failureLock);
        loggedFailures.clear();
    }

    static std::optional<Resolution> Lookup(const std::shared_ptr<Connection>& conn, const Resolver& resolver,
                                            const std::string& host, int port,
                                            std::chrono::steady_clock::time_point until);
    static void ConnectWorker(std::weak_ptr<Shared> weak, std::shared_ptr<Connection> conn, std::string host,
                              int port, Resolver resolver, int lookupTimeout);
    static void ReceiveLoop(std::weak_ptr<Shared> weak, std::shared_ptr<Connection> conn);
    void OnConnected(const std::shared_ptr<Connection>& conn);
    void OnConnectFailed(const std::shared_ptr<Connection>& conn);
    void Dispatch(const std::string& key, const std::string& payload);
};

namespace {

const char* const kLocalEvents[] = {"Connected", "ConnectFailed", "Disconnect"};

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

int64_t WholeSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string ErrnoText(int err) { return std::strerror(err); }

// 0 when every byte went out, else the reason (the send time-out is EAGAIN).
int SendAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EPIPE;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// A connected, blocking socket to the address, or -1 with the reason in `error`.
int ConnectOne(const SocketClient4::ResolvedAddress& address, std::chrono::steady_clock::time_point until,
               const std::function<bool()>& stillWanted, int& error) {
    if (address.sockaddr.empty() || address.sockaddr.size() > sizeof(sockaddr_storage)) {
        error = EINVAL;
        return -1;
    }
    sockaddr_storage storage{};
    std::memcpy(&storage, address.sockaddr.data(), address.sockaddr.size());
    const auto* target = reinterpret_cast<const sockaddr*>(&storage);
    const auto targetLength = static_cast<socklen_t>(address.sockaddr.size());
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    auto fail = [&](int err) {
        error = err;
        ::close(fd);
        return -1;
    };
    if (::connect(fd, target, targetLength) != 0) {
        if (errno != EINPROGRESS) return fail(errno);
        for (;;) {
            if (!stillWanted()) return fail(ECANCELED);
            if (std::chrono::steady_clock::now() >= until) return fail(ETIMEDOUT);
            pollfd p{fd, POLLOUT, 0};
            const int rc = ::poll(&p, 1, SocketClient4::receivePassMs);
            if (rc < 0 && errno != EINTR) return fail(errno);
            if (rc > 0) break;
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return fail(errno);
        if (soError != 0) return fail(soError);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
    timeval tv{SocketClient4::sendTimeoutMs / 1000, (SocketClient4::sendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // frames are whole already
    return fd;
}

}  // namespace

// Runs the lookup on a thread of its own and waits for its answer until `until` or a close. None
// when it did not come: the lookup then ends on its own and its answer is dropped with the
// connection, so neither the attempt nor a close ever waits for a resolver that hangs.
std::optional<SocketClient4::Resolution> SocketClient4::Shared::Lookup(
    const std::shared_ptr<Connection>& conn, const Resolver& resolver, const std::string& host, int port,
    std::chrono::steady_clock::time_point until) {
    std::weak_ptr<Connection> weak = conn;
    std::thread([weak, resolver, host, port] {
        NameThisThread("ThreadLookup");
        Resolution found;
        try {
            found = resolver(host, port);
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Connect error : ") + e.what());
            found.error = EAI_FAIL;
        } catch (...) {
            engine::Log::Exception("Connect error : unknown exception in the name lookup");
            found.error = EAI_FAIL;
        }
        const auto c = weak.lock();
        if (!c) return;
        {
            std::lock_guard lock(c->wakeLock);
            c->lookup = std::move(found);
        }
        c->wake.notify_all();
    }).detach();
    std::unique_lock lock(conn->wakeLock);
    conn->wake.wait_until(lock, until,
                          [&] { return !conn->isReceiveThreadRun.load() || conn->lookup.has_value(); });
    if (!conn->lookup) return std::nullopt;
    return std::move(*conn->lookup);
}

void SocketClient4::Shared::ConnectWorker(std::weak_ptr<Shared> weak, std::shared_ptr<Connection> conn,
                                          std::string host, int port, Resolver resolver, int lookupTimeout) {
    NameThisThread("ThreadConnect");
    const auto stillWanted = [&] { return conn->isReceiveThreadRun.load(); };
    // Closed meanwhile: nobody waits for an answer, and a close is no failure.
    auto fail = [&](engine::LogType type, const std::string& cause) {
        if (!stillWanted()) return;
        if (auto s = weak.lock()) s->LogFailure(type, cause);
        Loom::QueueOnMainThread([weak, conn] {
            if (auto s = weak.lock()) s->OnConnectFailed(conn);
        });
    };
    try {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::milliseconds(connectTimeoutMs);
        const auto found = Lookup(conn, resolver, host, port,
                                  std::min(until, start + std::chrono::milliseconds(lookupTimeout)));
        if (!stillWanted()) return;
        if (!found) {
            fail(engine::LogType::Error,
                 "Connect error : the name lookup of " + host + " did not answer in time");
            return;
        }
        if (found->error == EAI_NONAME || found->error == EAI_NODATA ||
            (found->error == 0 && found->addresses.empty())) {
            fail(engine::LogType::Error, "网络层错误，无效的主机名！");
            return;
        }
        if (found->error != 0) {
            fail(engine::LogType::Error, std::string("Connect error : ") + ::gai_strerror(found->error));
            return;
        }
        int fd = -1;
        int error = ETIMEDOUT;
        for (const auto& address : found->addresses) {
            if (fd >= 0 || !stillWanted()) break;
            fd = ConnectOne(address, until, stillWanted, error);
        }
        if (fd < 0) {
            fail(engine::LogType::Warning, "Connect error : " + ErrnoText(error));
            return;
        }
        // Published even when closed meanwhile: the close that is running closes it.
        conn->m_Socket = fd;
        Loom::QueueOnMainThread([weak, conn] {
            if (auto s = weak.lock()) s->OnConnected(conn);
        });
    } catch (const std::exception& e) {
        fail(engine::LogType::Exception, std::string("Connect error : ") + e.what());
    } catch (...) {
        fail(engine::LogType::Exception, "Connect error : unknown exception");
    }
}

void SocketClient4::Shared::ReceiveLoop(std::weak_ptr<Shared> weak, std::shared_ptr<Connection> conn) {
    NameThisThread("ThreadReceive");
    try {
        // A fresh buffer per connection: nothing of an earlier stream is ever parsed again.
        FrameReader reader(EFrameDirection::Inbound, BUFFER_SIZE);
        const int fd = conn->m_Socket.load();
        bool ended = false;
        while (conn->isReceiveThreadRun) {
            const auto free = reader.FreeSpace();
            if (!ended && !free.empty()) {
                const ssize_t n = ::recv(fd, free.data(), free.size(), MSG_DONTWAIT);
                if (n > 0) {
                    reader.Commit(static_cast<size_t>(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    // The loss shows at the next send; frames already here are still handed on.
                    const int error = n == 0 ? 0 : errno;
                    ended = true;
                    conn->broken = true;
                    // A close of our own shuts the socket down too; that is no loss.
                    if (conn->isReceiveThreadRun) {
                        if (auto s = weak.lock()) {
                            s->LogFailure(engine::LogType::Warning,
                                          error == 0 ? std::string("The server closed the connection")
                                                     : "Connection to the server lost : " + ErrnoText(error));
                        }
                    }
                }
            }
            auto payload = reader.Next(WholeSeconds());
            if (payload) {
                Loom::QueueOnMainThread([weak, key = conn->key, p = std::move(*payload)] {
                    if (auto s = weak.lock()) s->Dispatch(key, p);
                });
            } else if (ended) {
                break;
            }
            conn->Wait(receivePassMs);
        }
    } catch (const std::exception& e) {
        conn->broken = true;
        engine::Log::Exception(std::string("ThreadReceive: ") + e.what());
    } catch (...) {
        conn->broken = true;
        engine::Log::Exception("ThreadReceive: unknown exception");
    }
}

void SocketClient4::Shared::OnConnected(const std::shared_ptr<Connection>& conn) {
    {
        // Under the lock, so that a close either sees the thread or makes this return.
        std::lock_guard lock(stateLock);
        if (connection != conn || !conn->isReceiveThreadRun) return;
        conn->m_ThreadReceive = std::thread(&Shared::ReceiveLoop, weak_from_this(), conn);
    }
    Call("Connected", connectedText);
}

void SocketClient4::Shared::OnConnectFailed(const std::shared_ptr<Connection>& conn) {
    if (!Detach(conn)) return;
    Teardown(conn);
    Call("ConnectFailed", connectFailedText);
}

void SocketClient4::Shared::Dispatch(const std::string& key, const std::string& payload) {
    const auto json = ServerFrame::DecodePayload(EFrameDirection::Inbound, key, payload);
    std::string name;
    if (json) {
        const auto j = nlohmann::json::parse(*json, nullptr, false);
        if (j.is_object()) {
            const auto it = j.find("func");
            if (it != j.end() && it->is_string()) name = it->get<std::string>();
        }
    }
    if (!json) {
        LogFailure(engine::LogType::Warning,
                   "SocketClient4: dropped a server message that does not decode (Base64, key or gzip)");
        return;
    }
    if (name.empty()) {
        LogFailure(engine::LogType::Warning,
                   "SocketClient4: dropped a server message without a \"func\" name");
        return;
    }
    for (const char* local : kLocalEvents) {
        if (name == local) {
            // A peer must not fake the connection events.
            LogFailure(engine::LogType::Warning,
                       "SocketClient4: dropped a server message named like a local event");
            return;
        }
    }
    // The connection works: its next failure is news.
    ForgetFailures();
    Call(name, *json);
}

SocketClient4::SocketClient4(std::string host, int port) : m_Shared(std::make_shared<Shared>()) {
    m_Shared->m_Host = std::move(host);
    m_Shared->m_Port = port;
}

SocketClient4::SocketClient4(std::string host, int port, std::string key)
    : SocketClient4(std::move(host), port) {
    m_Shared->explicitKey = std::move(key);
}

SocketClient4::~SocketClient4() { CloseSocket(); }

SocketClient4::Resolution SocketClient4::SystemResolver(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    Resolution result;
    result.error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    if (result.error != 0) return result;
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (!ai->ai_addr || ai->ai_addrlen == 0) continue;
        result.addresses.push_back(
            {ai->ai_family, std::string(reinterpret_cast<const char*>(ai->ai_addr), ai->ai_addrlen)});
    }
    return result;
}

void SocketClient4::SetResolver(Resolver resolver, int timeoutMs) {
    m_Shared->resolver = resolver ? std::move(resolver) : Resolver(&SocketClient4::SystemResolver);
    m_Shared->lookupTimeout = timeoutMs;
}

void SocketClient4::RegMessageCallback(const std::string& method, MessageCallback callback) {
    std::lock_guard lock(m_Shared->callbackLock);
    m_Shared->m_MessageCallBack[method] = std::move(callback);
}

void SocketClient4::Call(const std::string& method, const std::string& str) { m_Shared->Call(method, str); }

void SocketClient4::ConnectServer() {
    auto& s = *m_Shared;
    if (s.m_Port == 0 || s.Current()) return;
    // The configured key is read on first use when the program has not loaded it yet.
    if (!s.explicitKey && !AESHelper::Key(0)) AESHelper::LoadKeys();
    std::string key = s.KeyText();
    if (!AESHelper::IsValidKey(key)) {
        engine::Log::Error("Connect error : the server key is missing or not 16 bytes");
        return;
    }
    Loom::Initialize();
    auto conn = std::make_shared<Connection>(std::move(key));
    std::string failure;
    {
        // The worker starts under the lock, so that its outcome always finds the connection stored.
        std::lock_guard lock(s.stateLock);
        if (s.connection) return;
        try {
            conn->connectThread = std::thread(&Shared::ConnectWorker, m_Shared->weak_from_this(), conn,
                                              s.m_Host, s.m_Port, s.resolver, s.lookupTimeout);
            s.connection = std::move(conn);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) engine::Log::Error("Connect error : " + failure);
}

bool SocketClient4::IsConnected() const {
    const auto conn = m_Shared->Current();
    return conn && conn->isReceiveThreadRun && conn->m_Socket.load() >= 0;
}

bool SocketClient4::SendMessage(const std::string& data) {
    auto& s = *m_Shared;
    const auto conn = s.Current();
    if (!conn || !conn->isReceiveThreadRun || conn->m_Socket.load() < 0) return false;
    const auto frame = ServerFrame::EncodeOutbound(conn->key, data);
    if (!frame) return false;
    bool sent = false;
    int error = 0;
    {
        std::lock_guard lock(conn->sendLock);
        const int fd = conn->m_Socket.load();
        if (fd < 0 || !conn->isReceiveThreadRun) return false;
        // A connection the receive thread found broken has had its cause logged there.
        if (!conn->broken) {
            error = SendAll(fd, *frame);
            sent = error == 0;
        }
    }
    if (sent) return true;
    // Closed on purpose while this send ran: no loss to report.
    if (!conn->isReceiveThreadRun || !s.Detach(conn)) return false;
    if (error != 0)
        s.LogFailure(engine::LogType::Warning, "Connection to the server lost : " + ErrnoText(error));
    s.Teardown(conn);
    Loom::QueueOnMainThread([weak = m_Shared->weak_from_this()] {
        if (auto shared = weak.lock()) shared->Call("Disconnect", disconnectText);
    });
    return false;
}

void SocketClient4::CloseSocket() {
    const auto conn = m_Shared->Current();
    if (m_Shared->Detach(conn)) m_Shared->Teardown(conn);
}

void SocketClient4::OnReceive(const std::string& payload) {
    m_Shared->Dispatch(m_Shared->KeyText(), payload);
}

const std::string& SocketClient4::Host() const { return m_Shared->m_Host; }

int SocketClient4::Port() const { return m_Shared->m_Port; }
