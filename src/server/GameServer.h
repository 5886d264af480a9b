// The local game server's listener: one thread accepts, one thread serves each client (at most
// the settings' maxClients). A client is dropped when it sends a frame that does not decode, closes,
// or sends no whole frame for the idle time; no client can hold up another.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/GameService.h"
#include "server/ServerSettings.h"

class ServerStore;

class GameServer {
public:
    // Requests bigger than this once inflated, or nested deeper, are refused with the connection.
    static constexpr size_t maxRequestText = size_t{1} << 20;
    static constexpr int maxRequestDepth = 32;
    static constexpr int sendTimeoutMs = 5000;

    // The store must outlive the server.
    GameServer(ServerSettings settings, ServerStore& store);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Listens on address:port (a numeric IPv4 or IPv6 address; port 0 picks a free one) and starts
    // serving. False, with the reason, when it cannot.
    bool Start(const std::string& bindAddress, int port, std::string& error);
    // Stops accepting, closes every client and waits for all threads. Idempotent.
    void Stop();

    int Port() const { return m_Port; }
    // "127.0.0.1:8714" or "[::1]:8714".
    std::string Endpoint() const;
    int ClientCount() const { return m_ClientCount.load(); }
    const ServerSettings& Settings() const { return m_Settings; }

private:
    struct Client;

    void AcceptLoop();
    void Serve(Client& client);
    void ReapFinished(bool all);

    ServerSettings m_Settings;
    GameService m_Service;
    std::string m_Address;
    int m_Port = 0;
    int m_ListenFd = -1;
    int m_StopFd = -1;  // an eventfd: readable once Stop begins, waking every poll
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_ClientCount{0};
    std::thread m_AcceptThread;
    std::mutex m_ClientsLock;
    std::vector<std::unique_ptr<Client>> m_Clients;
};
