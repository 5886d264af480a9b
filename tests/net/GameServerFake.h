// A stand-in game server for the client's tests, made from the frame codec and the loopback test
// sockets: it listens on 127.0.0.1 (port 0), serves one client at a time on a thread of its own,
// records every request it decodes and answers each with the canned replies set for its "func".
// Every wait is bounded.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/FramedSocket.h"
#include "support/LoopbackListener.h"

namespace testsupport {

class GameServerFake {
public:
    explicit GameServerFake(std::string key) : m_Client(std::move(key), EFrameDirection::Outbound) {
        m_Thread = std::thread([this] { Run(); });
    }
    ~GameServerFake() {
        m_Stop = true;
        m_Thread.join();
    }
    GameServerFake(const GameServerFake&) = delete;
    GameServerFake& operator=(const GameServerFake&) = delete;

    int Port() const { return m_Listener.Port(); }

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
            pollfd fds[2] = {{m_Listener.Fd(), POLLIN, 0}, {m_Client.Fd(), POLLIN, 0}};
            const int n = ::poll(fds, m_Client.IsOpen() ? 2 : 1, 10);
            if (n <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = m_Listener.Accept();
                if (fd >= 0) {
                    m_Client.Adopt(fd);
                    ++m_Accepted;
                }
                continue;
            }
            if (m_Client.IsOpen() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) Read();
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
        if (drop) m_Client.Close();
    }

    void Read() {
        if (!m_Client.Receive()) {
            m_Client.Close();
            return;
        }
        while (auto payload = m_Client.NextPayload()) {
            const auto text = m_Client.Decode(*payload);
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
        if (!m_Client.IsOpen()) return;
        const auto frame = m_Client.Encode(json);
        if (!frame) {
            ADD_FAILURE() << "cannot encode a reply";
            return;
        }
        m_Client.Send(*frame);
    }

    LoopbackListener m_Listener;
    // Owned by the server thread.
    FramedSocket m_Client;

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
