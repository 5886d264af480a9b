// RtMidi on ALSA: one probe client that lists the ports, and one client per open port whose
// input thread calls back with each message.
#include "input/RtMidiInBackend.h"

#include <RtMidi.h>
#include <unistd.h>

#include <exception>
#include <utility>

#include "engine/Log.h"

namespace {

constexpr const char* kSequencer = "/dev/snd/seq";

// RtMidi reports through this once it is set, instead of printing or throwing.
void LogRtMidiError(RtMidiError::Type /*type*/, const std::string& text, void* /*userData*/) {
    engine::Log::Warning("RtMidi: " + text);
}

// On the port's input thread; nothing may leave it.
void OnRtMidiMessage(double /*deltaTime*/, std::vector<unsigned char>* message, void* userData) {
    try {
        if (!message || message->empty() || !userData) return;
        const auto& callback = *static_cast<const IMidiInBackend::Callback*>(userData);
        callback(std::span<const std::uint8_t>(message->data(), message->size()));
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("MIDI input callback: ") + e.what());
    } catch (...) {
        engine::Log::Exception("MIDI input callback: unknown exception");
    }
}

}  // namespace

RtMidiInBackend::RtMidiInBackend(std::string clientName) : m_ClientName(std::move(clientName)) {
    // Checked first: without it ALSA prints its own error on stderr before RtMidi throws.
    if (access(kSequencer, R_OK | W_OK) != 0) {
        m_Problem = std::string("no ALSA sequencer (") + kSequencer + ")";
        return;
    }
    try {
        m_Probe = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, m_ClientName);
        m_Probe->setErrorCallback(&LogRtMidiError, nullptr);
    } catch (const RtMidiError& e) {
        // A DRIVER_ERROR here is a system without MIDI; any other failure leaves us without it too.
        m_Probe.reset();
        m_Problem = e.getMessage();
    }
}

RtMidiInBackend::~RtMidiInBackend() {
    std::map<PortHandle, std::unique_ptr<Port>> ports;
    {
        std::lock_guard lock(m_Lock);
        ports.swap(m_Ports);
    }
    for (auto& [handle, port] : ports) port->in->closePort();
}

std::vector<std::string> RtMidiInBackend::ListPorts() {
    std::vector<std::string> names;
    if (!m_Probe) return names;
    const unsigned count = m_Probe->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        // A port that left between the count and here has no name.
        std::string name = m_Probe->getPortName(i);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

IMidiInBackend::OpenResult RtMidiInBackend::Open(const std::string& portName, Callback callback) {
    if (!m_Probe) return {0, m_Problem};
    auto port = std::make_unique<Port>();
    port->callback = std::move(callback);
    try {
        port->in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, m_ClientName);
        // Port numbers are per listing: find the name again in this client's own.
        const unsigned count = port->in->getPortCount();
        unsigned index = 0;
        while (index < count && port->in->getPortName(index) != portName) ++index;
        if (index == count) return {0, "the port is gone: " + portName};
        // Drums need notes only: no SysEx, clock or active sensing on the input thread.
        port->in->ignoreTypes(true, true, true);
        port->in->setCallback(&OnRtMidiMessage, &port->callback);
        port->in->openPort(index, m_ClientName + " in");
        port->in->setErrorCallback(&LogRtMidiError, nullptr);
    } catch (const RtMidiError& e) {
        return {0, e.getMessage()};
    }
    if (!port->in->isPortOpen()) return {0, "the port did not open: " + portName};
    std::lock_guard lock(m_Lock);
    const PortHandle handle = m_NextHandle++;
    m_Ports.emplace(handle, std::move(port));
    return {handle, {}};
}

void RtMidiInBackend::Close(PortHandle handle) {
    std::unique_ptr<Port> port;
    {
        std::lock_guard lock(m_Lock);
        const auto it = m_Ports.find(handle);
        if (it == m_Ports.end()) return;
        port = std::move(it->second);
        m_Ports.erase(it);
    }
    // Both stop and join the client's input thread.
    port->in->closePort();
    port->in.reset();
}
