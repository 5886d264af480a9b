// A web server of the tests' own on the loopback that answers each request as the test scripts it:
// the hostile, slow or broken servers that downloads must survive, made here. Every connection runs
// on a thread of its own; the request heads are kept for the test to read.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace testsupport {

class ScriptedWebServer {
public:
    // What an answer may do with its connection.
    class Reply {
    public:
        Reply(int fd, const std::atomic<bool>& stopping) : m_Fd(fd), m_Stopping(stopping) {}
        // False once the client is gone or the server stops.
        bool Send(const std::string& bytes) {
            size_t sent = 0;
            while (sent < bytes.size()) {
                if (m_Stopping) return false;
                pollfd p{m_Fd, POLLOUT, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return false;
                sent += static_cast<size_t>(n);
            }
            return true;
        }
        // The server's own pace (a slow server): false when it stops meanwhile.
        bool Pause(std::chrono::milliseconds pause) {
            const auto until = std::chrono::steady_clock::now() + pause;
            while (std::chrono::steady_clock::now() < until) {
                if (m_Stopping) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return !m_Stopping;
        }

    private:
        int m_Fd;
        const std::atomic<bool>& m_Stopping;
    };

    // Called with the request head (request line and headers) and the path of the request line.
    using Answer = std::function<void(const std::string& head, const std::string& path, Reply& reply)>;

    explicit ScriptedWebServer(Answer answer) : m_Answer(std::move(answer)) {
        m_Acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~ScriptedWebServer() {
        m_Stopping = true;
        if (m_Acceptor.joinable()) m_Acceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_Lock);
            threads.swap(m_Threads);
        }
        for (auto& t : threads) t.join();
    }
    ScriptedWebServer(const ScriptedWebServer&) = delete;
    ScriptedWebServer& operator=(const ScriptedWebServer&) = delete;

    int Port() const { return m_Listener.Port(); }
    // "http://127.0.0.1:PORT" with `path` after it.
    std::string Address(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    std::vector<std::string> Heads() const {
        std::lock_guard lock(m_Lock);
        return m_Heads;
    }

    // A whole answer with a body and its length.
    static std::string Response(int status, const std::string& body, const std::string& extra = {}) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n" + extra + "Connection: close\r\n\r\n" + body;
    }

private:
    void AcceptLoop() {
        while (!m_Stopping) {
            if (!m_Listener.Pending(std::chrono::milliseconds(20))) continue;
            const int fd = m_Listener.Accept();
            if (fd < 0) continue;
            std::lock_guard lock(m_Lock);
            m_Threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        std::string head;
        char buffer[4096];
        while (!m_Stopping && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        if (!m_Stopping && head.find("\r\n\r\n") != std::string::npos) {
            head.resize(head.find("\r\n\r\n") + 2);
            {
                std::lock_guard lock(m_Lock);
                m_Heads.push_back(head);
            }
            const size_t start = head.find(' ') + 1;
            const std::string path = head.substr(start, head.find(' ', start) - start);
            Reply reply(fd, m_Stopping);
            m_Answer(head, path, reply);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    Answer m_Answer;
    LoopbackListener m_Listener;
    std::atomic<bool> m_Stopping{false};
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Heads;
    std::vector<std::thread> m_Threads;
    std::thread m_Acceptor;
};

}  // namespace testsupport
