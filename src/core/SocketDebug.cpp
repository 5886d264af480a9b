// The local event feed's sockets and threads: a listener that holds one client at a time, a
// receiver that drops what the client sends, and a sender that serves the queue with a time-out.
#include "core/SocketDebug.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/Log.h"

namespace {

// Streams event texts to one local TCP client through three kinds of thread. Send puts a text in a
// queue, tied to the client connected at that moment, and the sender thread writes it out. The
// listener accepts a client and starts a receiver, which discards input and notices when the
// client leaves. Client and queue are guarded by m_Mutex, the current instance by s_InstanceLock,
// which is taken first where both are needed. Stop sets a flag, signals the waiting threads and
// joins them before it closes the descriptors.
std::string ErrnoText() { return std::strerror(errno); }

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Marks the descriptor as closed, so closing it again does nothing and can't hit a reused
    // number.
    fd = -1;
}

// Runs a thread's body; nothing may escape a thread.
template <typename Fn>
void Guarded(const char* where, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("SocketDebug ") + where + ": " + e.what());
    } catch (...) {
        engine::Log::Warning(std::string("SocketDebug ") + where + ": unknown exception");
    }
}

// Returns false on an error or time-out, possibly after part of the text has gone out. The caller
// must then drop the client, as the stream may end in the middle of an event.
bool SendAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE
        // would end the process. A send may take part of the text: 100 of 300 bytes leaves 200 for
        // the next pass.
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // includes the send time-out (EAGAIN)
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

const char* SocketDebug::RunEventName(RunEvent e) {
    switch (e) {
        case RunEvent::EventSubFolder:
            return "EventSubFolder";
        case RunEvent::EventGameStart:
            return "EventGameStart";
        case RunEvent::EventSettlement:
            return "EventSettlement";
        case RunEvent::EventChip:
            return "EventChip";
    }
    return "";
}

std::string SocketDebug::GameStartEvent() {
    return std::string("{ \"Event\": \"") + RunEventName(RunEvent::EventGameStart) + "\" }";
}

std::string SocketDebug::SettlementEvent() {
    return std::string("{ \"Event\": \"") + RunEventName(RunEvent::EventSettlement) + "\" }";
}

// The lane is sent as quoted text: lane 3 gives { "Event": "EventChip","Lane": "3" }.
std::string SocketDebug::ChipEvent(int lane) {
    return std::string("{ \"Event\": \"") + RunEventName(RunEvent::EventChip) + "\",\"Lane\": \"" +
           std::to_string(lane) + "\" }";
}

SocketDebug::Client::~Client() { ::close(fd); }

SocketDebug* SocketDebug::Instance() {
    std::lock_guard lock(s_InstanceLock);
    return m_Instance;
}

void SocketDebug::Send(const std::string& str) {
    std::lock_guard lock(s_InstanceLock);
    // The instance lock is held through Enqueue, so OnDestroy can't tear the object down between
    // the test and the call.
    if (m_Instance) m_Instance->Enqueue(str);
}

bool SocketDebug::IsHeard() {
    std::lock_guard lock(s_InstanceLock);
    return m_Instance && m_Instance->HasClient();
}

void SocketDebug::Enqueue(const std::string& str) {
    {
        std::lock_guard lock(m_Mutex);
        // Tied to the client held now, so a client that connects later never gets it.
        if (m_Stop || !socketSend || m_Queue.size() >= kMaxQueued) return;
        m_Queue.push_back({socketSend, str});
    }
    m_QueueCv.notify_one();
}

bool SocketDebug::HasClient() const {
    std::lock_guard lock(m_Mutex);
    return socketSend != nullptr;
}

void SocketDebug::Awake() {
    std::lock_guard lock(s_InstanceLock);
    m_Instance = this;
}

SocketDebug::~SocketDebug() { OnDestroy(); }

void SocketDebug::OnDestroy() {
    {
        std::lock_guard lock(s_InstanceLock);
        // A later instance may have taken over in Awake; its registration must stay.
        if (m_Instance == this) m_Instance = nullptr;
    }
    // Called after the instance lock is released, because joining the threads can last as long as
    // a send time-out and would hold up callers of Send.
    Stop();
}

bool SocketDebug::openServer() {
    if (m_ListenFd >= 0) return true;
    // The callers build the error text before this runs, so closing the descriptors can't
    // overwrite errno first.
    auto fail = [this](const std::string& what) {
        engine::Log::Warning("SocketDebug: " + what);
        CloseFd(m_ListenFd);
        CloseFd(m_WakeRead);
        CloseFd(m_WakeWrite);
        return false;
    };
    // Non-blocking, because a connection can vanish between poll and accept; a blocking accept
    // would then hang where the wake pipe can't reach it.
    m_ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_ListenFd < 0) return fail("socket: " + ErrnoText());
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_ListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(Port));
    // Loopback only, so programs on other machines can't connect.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_ListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        return fail("bind 127.0.0.1:" + std::to_string(Port) + ": " + ErrnoText());
    }
    if (::listen(m_ListenFd, 5) < 0) return fail("listen: " + ErrnoText());
    socklen_t len = sizeof addr;
    if (::getsockname(m_ListenFd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
        return fail("getsockname: " + ErrnoText());
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0) return fail("pipe: " + ErrnoText());
    m_WakeRead = pipeFds[0];
    m_WakeWrite = pipeFds[1];
    m_BoundPort = ntohs(addr.sin_port);
    // Port 0 asks the system for a free one; a client needs to know which.
    engine::Log::Info("SocketDebug: listening on 127.0.0.1:" + std::to_string(m_BoundPort));
    {
        std::lock_guard lock(m_Mutex);
        // Clears the flag an earlier Stop left set; the new threads would otherwise end at once.
        m_Stop = false;
    }
    try {
        m_SendThread = std::thread([this] { Guarded("sender", [this] { SendLoop(); }); });
        m_ListenThread = std::thread([this] { Guarded("listener", [this] { listen(); }); });
    } catch (const std::exception& e) {
        // If the second thread can't start, the first is already running and must be joined. Stop
        // also closes the descriptors, so the closing in fail finds nothing left to do.
        Stop();
        return fail(std::string("threads: ") + e.what());
    }
    return true;
}

void SocketDebug::listen() {
    while (true) {
        {
            std::lock_guard lock(m_Mutex);
            if (m_Stop) break;
        }
        // One client at a time: the next waits in the backlog until this one has left.
        if (HasClient()) {
            WaitUnlessStopped(RecheckSeconds);
            continue;
        }
        // The earlier client's receiver has to be joined first, since assigning to a joinable
        // std::thread terminates the program.
        if (m_ReceiveThread.joinable()) m_ReceiveThread.join();
        pollfd fds[2] = {{m_ListenFd, POLLIN, 0}, {m_WakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            engine::Log::Warning("SocketDebug: poll: " + ErrnoText());
            break;
        }
        // The wake pipe is checked before the socket, so stopping wins over a waiting connection.
        if (fds[1].revents != 0) break;
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            engine::Log::Warning("SocketDebug: the listening socket failed");
            break;
        }
        const int fd = ::accept4(m_ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
            engine::Log::Warning("SocketDebug: accept: " + ErrnoText());
            break;
        }
        // Splits milliseconds into seconds and microseconds: 2500 would give 2 and 500000. The
        // limit keeps a client that stops reading from blocking the sender for good.
        timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        auto client = std::make_shared<Client>(fd);
        {
            std::lock_guard lock(m_Mutex);
            socketSend = client;
        }
        ++m_ClientsServed;
        // The thread captures its own shared hold on the client, so the descriptor stays open
        // while it reads.
        m_ReceiveThread = std::thread([this, client] { Guarded("receiver", [&] { Received(client); }); });
    }
    // A receiver can still run here if the stop flag ended the loop while a client was held; the
    // same wake byte ends it.
    if (m_ReceiveThread.joinable()) m_ReceiveThread.join();
}

void SocketDebug::Received(std::shared_ptr<Client> client) {
    char buffer[1024];
    while (true) {
        pollfd fds[2] = {{client->fd, POLLIN, 0}, {m_WakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        // What arrives is thrown away; reading serves to notice the end of the connection.
        // MSG_DONTWAIT returns to poll when nothing is there, so the wake pipe stays watched.
        const ssize_t n = ::recv(client->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) break;
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
    }
    Release(client);
}

void SocketDebug::SendLoop() {
    while (true) {
        // Declared inside the loop, so its hold on the client ends with each pass and an idle
        // sender keeps no old connection open.
        Queued item;
        {
            std::unique_lock lock(m_Mutex);
            m_QueueCv.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
            // Events still queued at a stop are not sent.
            if (m_Stop) break;
            item = std::move(m_Queue.front());
            m_Queue.pop_front();
        }
        // Events queued for a client that has since been dropped are skipped here. Sending runs
        // without the lock, so a slow client doesn't block Enqueue.
        if (item.client->dropped) continue;
        if (!SendAll(item.client->fd, item.text)) {
            engine::Log::Warning("SocketDebug: client dropped: " + ErrnoText());
            Release(item.client);
        }
    }
}

void SocketDebug::Release(const std::shared_ptr<Client>& client) {
    {
        std::lock_guard lock(m_Mutex);
        // Sender and receiver may both release the same client, the sender perhaps after a new one
        // has connected; the comparison leaves the new one in place.
        if (socketSend == client) socketSend.reset();
    }
    // The descriptor closes with the last holder; shutting down ends the receiver's read at once.
    if (!client->dropped.exchange(true)) ::shutdown(client->fd, SHUT_RDWR);
}

void SocketDebug::WaitUnlessStopped(double seconds) {
    std::unique_lock lock(m_Mutex);
    // The predicate is tested before waiting, so a stop that is already set returns at once.
    m_StopCv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_Stop; });
}

void SocketDebug::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        // Set under the mutex, so a thread that has just tested the flag can't miss the
        // notifications below.
        m_Stop = true;
    }
    m_QueueCv.notify_all();
    m_StopCv.notify_all();
    if (m_WakeWrite >= 0) {
        const char byte = 1;
        // The byte is never read, so the pipe stays readable and wakes the listener's and the
        // receiver's poll alike.
        while (::write(m_WakeWrite, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    if (m_ListenThread.joinable()) m_ListenThread.join();
    if (m_SendThread.joinable()) m_SendThread.join();
    std::shared_ptr<Client> held;
    {
        std::lock_guard lock(m_Mutex);
        // Moved out under the lock and released after it.
        held = std::move(socketSend);
        m_Queue.clear();
    }
    held.reset();
    CloseFd(m_ListenFd);
    CloseFd(m_WakeRead);
    CloseFd(m_WakeWrite);
}
