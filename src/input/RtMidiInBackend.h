// The system's MIDI-in ports through RtMidi's ALSA sequencer API. A machine without a sequencer
// (no /dev/snd/seq, as on servers and in CI) gives a backend with no ports instead of an error.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input/IMidiInBackend.h"

class RtMidiIn;

class RtMidiInBackend : public IMidiInBackend {
public:
    // clientName: the name of our sequencer clients (and, followed by " in", of their ports).
    explicit RtMidiInBackend(std::string clientName);
    // Closes every port still open.
    ~RtMidiInBackend() override;
    RtMidiInBackend(const RtMidiInBackend&) = delete;
    RtMidiInBackend& operator=(const RtMidiInBackend&) = delete;

    bool Available() const override { return m_Probe != nullptr; }
    std::string Problem() const override { return m_Problem; }
    std::vector<std::string> ListPorts() override;
    OpenResult Open(const std::string& portName, Callback callback) override;
    void Close(PortHandle handle) override;

private:
    // One open port: its own sequencer client, which runs its own input thread.
    struct Port {
        Callback callback;
        std::unique_ptr<RtMidiIn> in;
    };

    std::string m_ClientName;
    std::string m_Problem;
    // Only lists ports; never opened.
    std::unique_ptr<RtMidiIn> m_Probe;
    std::mutex m_Lock;
    std::map<PortHandle, std::unique_ptr<Port>> m_Ports;  // guarded by m_Lock
    PortHandle m_NextHandle = 1;                          // guarded by m_Lock
};
