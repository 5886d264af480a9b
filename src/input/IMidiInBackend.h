// The MIDI-in system the desktop device talks to: the input ports it offers, and each open port's
// messages delivered on the system's own thread. RtMidi runs the program; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class IMidiInBackend {
public:
    // One whole MIDI message, status byte first, called on the backend's thread. It must not throw.
    using Callback = std::function<void(std::span<const std::uint8_t>)>;
    // An open port; 0 stands for none.
    using PortHandle = int;

    struct OpenResult {
        PortHandle handle = 0;
        std::string error;  // why the port did not open, when handle is 0
    };

    virtual ~IMidiInBackend() = default;

    // False when the system has no MIDI at all; then no port is ever listed. Problem() says why.
    virtual bool Available() const = 0;
    virtual std::string Problem() const = 0;

    // The names of the input ports present now. A name stands for one port while it stays; a port
    // that leaves and comes back may come back under another name. Throws std::exception on a
    // system error.
    virtual std::vector<std::string> ListPorts() = 0;
    // The callback may run from inside Open until Close returns.
    virtual OpenResult Open(const std::string& portName, Callback callback) = 0;
    // When it returns, the port's callback is not running and never runs again. An unknown handle
    // is ignored.
    virtual void Close(PortHandle handle) = 0;
};
