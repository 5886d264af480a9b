// Admission, release and the orderly end of a server's connections.
#include "server/ServerCore.h"

#include <vector>

#include "server/GameConnection.h"

namespace server {

ServerCore::ServerCore(ServerSettings settings, ServerStore& store)
    : m_Settings(std::move(settings)), m_Service(m_Settings, store) {}

ServerCore::EAdmit ServerCore::Admit(const std::shared_ptr<GameConnection>& connection,
                                     const std::string& address) {
    // The checks and the entry share one lock, so two connections arriving together cannot both
    // take the last slot.
    std::lock_guard lock(m_Lock);
    if (m_Stopping) return EAdmit::Stopping;
    if (static_cast<int>(m_Open.size()) >= m_Settings.maxClients) return EAdmit::TooManyInAll;
    int& fromAddress = m_PerAddress[address];
    if (fromAddress >= m_Settings.maxConnectionsPerAddress) return EAdmit::TooManyFromAddress;
    ++fromAddress;
    // Held weakly, so the table does not keep a connection alive; the raw pointer as key lets
    // Release find the entry without a shared_ptr.
    m_Open.emplace(connection.get(), connection);
    return EAdmit::Ok;
}

void ServerCore::Release(const GameConnection* connection, const std::string& address) {
    {
        std::lock_guard lock(m_Lock);
        // A connection that was refused or already released is not in the table, so its address is
        // not counted down for it.
        if (m_Open.erase(connection) == 0) return;
        if (const auto it = m_PerAddress.find(address); it != m_PerAddress.end() && --it->second <= 0) {
            m_PerAddress.erase(it);
        }
    }
    m_Changed.notify_all();
}

int ServerCore::OpenCount() {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(m_Open.size());
}

void ServerCore::BeginRequest() {
    std::lock_guard lock(m_Lock);
    ++m_Requests;
}

void ServerCore::EndRequest() {
    {
        std::lock_guard lock(m_Lock);
        --m_Requests;
    }
    m_Changed.notify_all();
}

void ServerCore::CloseAllAndWait() {
    std::vector<std::shared_ptr<GameConnection>> open;
    {
        std::lock_guard lock(m_Lock);
        // Set under the same lock as the walk over the table: a connection has either been entered
        // by now or is refused by Admit.
        m_Stopping = true;
        for (const auto& [key, weak] : m_Open) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
    }
    // Called without the lock, which is not recursive: a close that reached Release on this thread
    // would otherwise deadlock.
    for (const auto& c : open) c->CloseSoon("the server stops");
    // Drops these references so that the wait does not keep closed connections alive.
    open.clear();
    std::unique_lock lock(m_Lock);
    // Requests waiting for the store end with their commit, which never waits on the loop.
    m_Changed.wait(lock, [this] { return m_Open.empty() && m_Requests == 0; });
}

}  // namespace server
