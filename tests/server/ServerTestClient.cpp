// The server test client on a loopback frame socket.
#include "server/ServerTestClient.h"

namespace servertest {

// The result of Connect is not looked at here. A caller finds out through Connected, as the
// fixture's NewClient does.
ServerTestClient::ServerTestClient(int port, std::string key, const char* from)
    : m_Socket(std::move(key), EFrameDirection::Inbound) {
    m_Socket.Connect(port, from);
}

ServerTestClient::~ServerTestClient() = default;

bool ServerTestClient::SendRaw(const std::string& bytes) { return m_Socket.Send(bytes); }

bool ServerTestClient::Send(const nlohmann::json& message) { return m_Socket.SendMessage(message.dump()); }

std::optional<nlohmann::json> ServerTestClient::Read(std::chrono::milliseconds wait) {
    const auto text = m_Socket.ReadMessage(wait);
    if (!text) return std::nullopt;
    // Exceptions are turned off, so a text that is not JSON gives a discarded value inside a
    // filled optional. nullopt is thus kept for "no message came".
    return nlohmann::json::parse(*text, nullptr, false);
}

// The reply is simply the next message and is not matched to the request. Messages the server
// pushed earlier must be read first.
std::optional<nlohmann::json> ServerTestClient::Ask(const nlohmann::json& message) {
    if (!Send(message)) return std::nullopt;
    return Read();
}

bool ServerTestClient::ClosedByServer(std::chrono::milliseconds wait) { return m_Socket.ClosedByPeer(wait); }

}  // namespace servertest
