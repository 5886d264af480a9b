// A MIDI system for tests: ports that a test adds and removes, messages pushed from any thread into
// the open ports' callbacks (on the pushing thread, as a MIDI thread would call), and a record of
// what the device opened and closed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input/IMidiInBackend.h"

namespace testsupport {

class FakeMidiInBackend : public IMidiInBackend {
public:
    void AddPort(const std::string& name);
    // The port leaves the listing; a handle open on it stays open but gets nothing more.
    void RemovePort(const std::string& name);
    // Opens of that port fail with this error until AllowOpen.
    void FailOpen(const std::string& name, std::string error);
    void AllowOpen(const std::string& name);
    // ListPorts throws this error; an empty one lets it list again.
    void FailList(std::string error);
    void SetAvailable(bool available, std::string problem = {});

    // One message to every open handle of that port, on the calling thread; false when no handle
    // of a present port took it. Safe from any thread.
    bool Push(const std::string& name, const std::vector<std::uint8_t>& message);

    int OpenHandles() const;
    // Every successful open, in order.
    std::vector<std::string> Opened() const;
    // Every open asked for, successful or not.
    int OpenAttempts() const;
    int Closes() const;

    bool Available() const override;
    std::string Problem() const override;
    std::vector<std::string> ListPorts() override;
    OpenResult Open(const std::string& portName, Callback callback) override;
    void Close(PortHandle handle) override;

private:
    struct Connection {
        std::string name;
        Callback callback;
        std::mutex delivery;  // held while the callback runs, and by Close
        bool closed = false;  // guarded by delivery
    };

    mutable std::mutex m_Lock;
    std::vector<std::string> m_Ports;
    std::map<std::string, std::string> m_OpenFailures;
    std::string m_ListFailure;
    bool m_Available = true;
    std::string m_Problem;
    std::map<PortHandle, std::shared_ptr<Connection>> m_Connections;
    PortHandle m_NextHandle = 1;
    std::vector<std::string> m_Opened;
    int m_OpenAttempts = 0;
    int m_Closes = 0;
};

}  // namespace testsupport
