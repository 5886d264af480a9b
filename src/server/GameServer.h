// The local game server's network side: one listener on the event loop of a few threads, and the
// connections it accepts (at most the settings' maxClients, and maxConnectionsPerAddress from one
// address). A connection is dropped when it sends a frame that does not decode, closes, does not
// log in within the login time, or stays quiet past the idle time; no connection can hold up another.
#pragma once

#include <memory>
#include <string>

#include "server/ServerSettings.h"

class ServerStore;

namespace server {
class IoLoop;
class ServerCore;
class TcpListener;
}  // namespace server

class GameServer {
public:
    // The store must outlive the server.
    GameServer(ServerSettings settings, ServerStore& store);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Listens on address:port (a numeric IPv4 or IPv6 address; port 0 picks a free one) and starts
    // serving. False, with the reason, when it cannot.
    bool Start(const std::string& bindAddress, int port, std::string& error);
    // Stops accepting, closes every connection, waits for the answers still being written to the
    // store, and stops the threads. Idempotent.
    void Stop();

    int Port() const { return m_Port; }
    // "127.0.0.1:8714" or "[::1]:8714".
    std::string Endpoint() const { return m_Endpoint; }
    int ClientCount() const;
    const ServerSettings& Settings() const { return m_Settings; }

private:
    ServerSettings m_Settings;
    ServerStore& m_Store;
    std::unique_ptr<server::IoLoop> m_Loop;
    std::shared_ptr<server::ServerCore> m_Core;
    std::shared_ptr<server::TcpListener> m_Listener;
    std::string m_Endpoint;
    int m_Port = 0;
};
