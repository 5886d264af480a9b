// A bare test client of the local game server on a loopback frame socket: it writes client frames
// (or any bytes) and reads the server's frames back. Every wait is bounded.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/FramedSocket.h"

namespace servertest {

using namespace std::chrono_literals;
constexpr auto kBound = std::chrono::milliseconds(5000);

class ServerTestClient {
public:
    // `from`: the loopback address to connect from (see FramedSocket::Connect).
    ServerTestClient(int port, std::string key, const char* from = nullptr);
    ~ServerTestClient();
    ServerTestClient(const ServerTestClient&) = delete;
    ServerTestClient& operator=(const ServerTestClient&) = delete;

    bool Connected() const { return m_Socket.IsOpen(); }
    bool Send(const nlohmann::json& message);
    bool SendRaw(const std::string& bytes);
    // The next message from the server; nullopt after `wait` or when the connection ends.
    std::optional<nlohmann::json> Read(std::chrono::milliseconds wait = kBound);
    // Sends and reads the next message.
    std::optional<nlohmann::json> Ask(const nlohmann::json& message);
    // True when the server closes the connection within `wait` (anything it sends is skipped).
    bool ClosedByServer(std::chrono::milliseconds wait = kBound);

private:
    testsupport::FramedSocket m_Socket;
};

}  // namespace servertest
