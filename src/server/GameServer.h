// The local game server's network side: one listener on the event loop of a few threads, and the
// connections it accepts; a second listener on the same loop, the web port, serves the song-package
// archives the package tree names (at most the settings' maxClients, and maxConnectionsPerAddress from one
// address). A connection is dropped when it sends a frame that does not decode, closes, does not
// log in within the login time, or stays quiet past the idle time, and before its login when its
// frames inflate past its address's share of what strangers may inflate; no connection can hold
// up another.
#pragma once

#include <memory>
#include <string>

#include "server/ServerSettings.h"

class ServerStore;

namespace server {
class HttpFileServer;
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

    // Listens on address:port (a numeric IPv4 or IPv6 address; port 0 picks a free one) and, for the
    // packages, on address:gameSrvWebPort of the settings (a free one when that is taken), and
    // starts serving. False, with the reason, when it cannot.
    bool Start(const std::string& bindAddress, int port, std::string& error);
    // Stops accepting, closes every connection, waits for the answers still being written to the
    // store, and stops the threads. Idempotent.
    void Stop();

    int Port() const { return m_Port; }
    int WebPort() const { return m_WebPort; }
    // "http://127.0.0.1:8715/": where the package archives are served.
    std::string WebAddress() const { return m_WebAddress; }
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
    std::shared_ptr<server::HttpFileServer> m_Web;
    std::string m_Endpoint;
    std::string m_WebAddress;
    int m_Port = 0;
    int m_WebPort = 0;
};
