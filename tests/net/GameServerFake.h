// A stand-in game server for the client's tests, made from the frame codec alone: it listens on
// 127.0.0.1 (port 0), serves one client at a time on a thread of its own, records every request it
// decodes and answers each with the canned replies set for its "func". Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/FrameReader.h"
#include "net/ServerFrame.h"

namespace testsupport {

class GameServerFake {
public:
    explicit GameServerFake(std::string key) : m_Key(std::move(key)) {
        m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_Listen, 4) != 0 ||
            ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ADD_FAILURE() << "cannot listen on loopback";
        }
        m_Port = ntohs(a.sin_port);
        m_Thread = std::thread([this] { Run(); });
    }
    ~GameServerFake() {
        m_Stop = true;
        m_Thread.join();
        if (m_Client >= 0) ::close(m_Client);
        ::close(m_Listen);
    }
    GameServerFake(const GameServerFake&) = delete;
    GameServerFake& operator=(const GameServerFake&) = delete;

    int Port() const { return m_Port; }

    // The replies to every request of that name, in order; an empty list answers nothing.
    void SetReplies(const std::string& func, std::vector<std::string> replies) {
        std::lock_guard lock(m_Mutex);
        m_Replies[func] = std::move(replies);
    }
    // Sent to the connected client as it is.
    void Push(const std::string& json) {
        std::lock_guard lock(m_Mutex);
        m_Pushes.push_back(json);
    }
    // Closes the client's connection; the listener stays.
    void DropClient() {
        std::lock_guard lock(m_Mutex);
        m_DropRequested = true;
    }

    std::vector<nlohmann::ordered_json> Received() const {
        std::lock_guard lock(m_Mutex);
        return m_Received;
    }
    // The requests of that name, oldest first.
    std::vector<nlohmann::ordered_json> Requests(const std::string& func) const {
        std::vector<nlohmann::ordered_json> out;
        for (auto& r : Received()) {
            if (r.value("func", "") == func) out.push_back(r);
        }
        return out;
    }
    int Count(const std::string& func) const { return static_cast<int>(Requests(func).size()); }
    int Accepted() const { return m_Accepted.load(); }

private:
    void Run() {
        while (!m_Stop) {
            ServeCommands();
            pollfd fds[2] = {{m_Listen, POLLIN, 0}, {m_Client, POLLIN, 0}};
            const int n = ::poll(fds, m_Client >= 0 ? 2 : 1, 10);
            if (n <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    if (m_Client >= 0) ::close(m_Client);
                    m_Client = fd;
                    m_Reader = FrameReader(EFrameDirection::Outbound);
                    ++m_Accepted;
                }
                continue;
            }
            if (m_Client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) Read();
        }
    }

    void ServeCommands() {
        std::vector<std::string> pushes;
        bool drop = false;
        {
            std::lock_guard lock(m_Mutex);
            pushes.swap(m_Pushes);
            drop = std::exchange(m_DropRequested, false);
        }
        for (const auto& p : pushes) Write(p);
        if (drop && m_Client >= 0) {
            ::close(m_Client);
            m_Client = -1;
        }
    }

    void Read() {
        const auto free = m_Reader.FreeSpace();
        const ssize_t got = ::recv(m_Client, free.data(), free.size(), 0);
        if (got <= 0) {
            ::close(m_Client);
            m_Client = -1;
            return;
        }
        m_Reader.Commit(static_cast<size_t>(got));
        while (auto payload = m_Reader.Next(0)) {
            const auto text = ServerFrame::DecodeOutboundPayload(m_Key, *payload);
            if (!text) continue;
            auto request = nlohmann::ordered_json::parse(*text, nullptr, false);
            if (!request.is_object()) continue;
            std::vector<std::string> replies;
            {
                std::lock_guard lock(m_Mutex);
                m_Received.push_back(request);
                if (auto it = m_Replies.find(request.value("func", "")); it != m_Replies.end())
                    replies = it->second;
            }
            for (const auto& r : replies) Write(r);
        }
    }

    void Write(const std::string& json) {
        if (m_Client < 0) return;
        const auto frame = ServerFrame::EncodeInbound(m_Key, json);
        if (!frame) {
            ADD_FAILURE() << "cannot encode a reply";
            return;
        }
        ::send(m_Client, frame->data(), frame->size(), MSG_NOSIGNAL);
    }

    const std::string m_Key;
    int m_Listen = -1;
    int m_Port = 0;
    // Owned by the server thread.
    int m_Client = -1;
    FrameReader m_Reader{EFrameDirection::Outbound};

    mutable std::mutex m_Mutex;
    std::map<std::string, std::vector<std::string>> m_Replies;
    std::vector<std::string> m_Pushes;
    bool m_DropRequested = false;
    std::vector<nlohmann::ordered_json> m_Received;
    std::atomic<int> m_Accepted{0};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

}  // namespace testsupport
