// What the connections of one game server share: its settings, the message handlers, the table
// of open connections with the limits in all and per address, the inflate budget of those not
// logged in, and the count of requests still being answered. Every connection holds it, so
// nothing a connection's queued work touches can go before the connection itself.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/GameService.h"
#include "server/InflateBudget.h"
#include "server/ServerSettings.h"

class ServerStore;

namespace server {

class GameConnection;

class ServerCore {
public:
    enum class EAdmit { Ok, TooManyInAll, TooManyFromAddress, Stopping };

    // The store must outlive the core and every request it handles.
    ServerCore(ServerSettings settings, ServerStore& store);

    const ServerSettings& Settings() const { return m_Settings; }
    GameService& Service() { return m_Service; }
    // What the frames of connections not logged in may inflate.
    InflateBudget& Inflates() { return m_Inflates; }

    // Enters a new connection within the limits of the settings.
    EAdmit Admit(const std::shared_ptr<GameConnection>& connection, const std::string& address);
    // The connection has closed: its slot is free again.
    void Release(const GameConnection* connection, const std::string& address);
    int OpenCount();

    // A request is handed to the service / its answer is back.
    void BeginRequest();
    void EndRequest();

    // Refuses new connections, closes the open ones and waits until all are closed and every
    // request handed on is answered.
    void CloseAllAndWait();

private:
    const ServerSettings m_Settings;
    GameService m_Service;
    InflateBudget m_Inflates;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Stopping = false;
    int m_Requests = 0;
    std::unordered_map<const GameConnection*, std::weak_ptr<GameConnection>> m_Open;
    std::unordered_map<std::string, int> m_PerAddress;
};

}  // namespace server
