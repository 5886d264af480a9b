// The scripted MIDI system.
#include "support/FakeMidiInBackend.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace testsupport {

// Keeps a list of ports and the connections opened on them, and hands pushed messages to the
// connections' callbacks. m_Lock guards the lists, settings and counters; each connection has its
// own delivery lock for its callback. m_Lock is never held while a delivery lock is taken, so a
// callback may call back into this object. The exception is closing its own handle, which would
// wait for itself.
void FakeMidiInBackend::AddPort(const std::string& name) {
    std::lock_guard lock(m_Lock);
    m_Ports.push_back(name);
}

void FakeMidiInBackend::RemovePort(const std::string& name) {
    std::lock_guard lock(m_Lock);
    // Removes every entry of that name, as AddPort doesn't refuse duplicates. Connections are left
    // alone; Push checks the port list itself.
    std::erase(m_Ports, name);
}

void FakeMidiInBackend::FailOpen(const std::string& name, std::string error) {
    std::lock_guard lock(m_Lock);
    m_OpenFailures[name] = std::move(error);
}

void FakeMidiInBackend::AllowOpen(const std::string& name) {
    std::lock_guard lock(m_Lock);
    m_OpenFailures.erase(name);
}

void FakeMidiInBackend::FailList(std::string error) {
    std::lock_guard lock(m_Lock);
    m_ListFailure = std::move(error);
}

void FakeMidiInBackend::SetAvailable(bool available, std::string problem) {
    // Both values change under one lock, so Open can't pair the new state with the old problem.
    std::lock_guard lock(m_Lock);
    m_Available = available;
    m_Problem = std::move(problem);
}

bool FakeMidiInBackend::Push(const std::string& name, const std::vector<std::uint8_t>& message) {
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard lock(m_Lock);
        // Checked before the connections: an open handle on a removed port gets nothing.
        if (std::find(m_Ports.begin(), m_Ports.end(), name) == m_Ports.end()) return false;
        for (const auto& [handle, connection] : m_Connections) {
            // Shared pointers are copied, so a connection stays alive even if Close takes it out
            // of the map before its turn comes.
            if (connection->name == name) targets.push_back(connection);
        }
    }
    bool delivered = false;
    for (const auto& connection : targets) {
        std::lock_guard delivery(connection->delivery);
        // Close may have run since the copy was made. With this check no callback starts once
        // Close has returned.
        if (connection->closed) continue;
        // The span points into the caller's message and is good only during the call.
        connection->callback(std::span<const std::uint8_t>(message.data(), message.size()));
        delivered = true;
    }
    return delivered;
}

int FakeMidiInBackend::OpenHandles() const {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(m_Connections.size());
}

std::vector<std::string> FakeMidiInBackend::Opened() const {
    std::lock_guard lock(m_Lock);
    return m_Opened;
}

int FakeMidiInBackend::OpenAttempts() const {
    std::lock_guard lock(m_Lock);
    return m_OpenAttempts;
}

int FakeMidiInBackend::Closes() const {
    std::lock_guard lock(m_Lock);
    // Counts handles that were really open; closing one twice counts once.
    return m_Closes;
}

bool FakeMidiInBackend::Available() const {
    std::lock_guard lock(m_Lock);
    return m_Available;
}

std::string FakeMidiInBackend::Problem() const {
    std::lock_guard lock(m_Lock);
    return m_Problem;
}

std::vector<std::string> FakeMidiInBackend::ListPorts() {
    std::lock_guard lock(m_Lock);
    // A scripted failure comes first, so it is thrown even while the system is unavailable.
    // Unavailable alone gives an empty list.
    if (!m_ListFailure.empty()) throw std::runtime_error(m_ListFailure);
    return m_Available ? m_Ports : std::vector<std::string>{};
}

IMidiInBackend::OpenResult FakeMidiInBackend::Open(const std::string& portName, Callback callback) {
    std::lock_guard lock(m_Lock);
    // Counted before any refusal. The reasons are then tried in order: system unavailable, port
    // missing, scripted failure.
    ++m_OpenAttempts;
    if (!m_Available) return {0, m_Problem};
    if (std::find(m_Ports.begin(), m_Ports.end(), portName) == m_Ports.end()) {
        return {0, "no such port: " + portName};
    }
    if (const auto failure = m_OpenFailures.find(portName); failure != m_OpenFailures.end()) {
        return {0, failure->second};
    }
    auto connection = std::make_shared<Connection>();
    connection->name = portName;
    connection->callback = std::move(callback);
    // Handles count up from 1 and aren't reused, so 0 can stand for a failed open and an old
    // handle never hits a newer connection.
    const PortHandle handle = m_NextHandle++;
    m_Connections.emplace(handle, std::move(connection));
    m_Opened.push_back(portName);
    return {handle, {}};
}

void FakeMidiInBackend::Close(PortHandle handle) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_Lock);
        const auto it = m_Connections.find(handle);
        if (it == m_Connections.end()) return;
        // Moved out first, so that the wait below happens without m_Lock and other calls can go
        // on.
        connection = std::move(it->second);
        m_Connections.erase(it);
        ++m_Closes;
    }
    // Waits for a callback under way, like a MIDI thread being joined.
    std::lock_guard delivery(connection->delivery);
    connection->closed = true;
}

}  // namespace testsupport
