// The desktop MIDI-in device: USB drum kits on Linux, through the system's MIDI ports. Ports are
// looked for every 2 s and announced as they come and go; their notes reach the input manager on
// the MIDI system's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/EInputDevice.h"
#include "input/IMidiInBackend.h"
#include "input/Input_Base.h"

class Input_Desktop_Midi : public Input_Base {
public:
    static constexpr double kCheckInterval_s = 2.0;
    // Our own sequencer clients; their ports are never opened as input.
    static constexpr const char* kClientName = "Chipfall";

    enum class InputDeviceState : int { New = 0, Connected = 1, Error = 2 };

    // One MIDI-in port.
    struct InputDevice {
        EInputDevice eInputDeviceType = EInputDevice::Unknown;
        std::string GUID;  // the port's name as the system lists it
        int DeviceID = 0;
        std::string ProductName;
        IMidiInBackend::PortHandle hMidiIn = 0;
        InputDeviceState deviceState = InputDeviceState::New;
    };

    // Without a backend the system's own is used (RtMidi on ALSA).
    explicit Input_Desktop_Midi(std::shared_ptr<IMidiInBackend> backend = nullptr);
    ~Input_Desktop_Midi() override;

    // Says once when the system has no MIDI; the first poll is at the first fixed step.
    void Awake() override;
    void FixedUpdate() override;
    // Closes every port; when it returns no callback runs any more, and no poll either.
    void Dispose() override;

    // One poll (main thread): ports that left are closed and announced, new ones get the smallest
    // free id from 1 and are opened and announced. "Midi Through" and our own ports are skipped.
    void CheckDeviceList();

    // The listed ports; main thread only.
    const std::vector<InputDevice>& DeviceList() const { return deviceList; }
    // The device screen's address of a port: "MidiIn " and its id.
    static std::string Address(int deviceID);
    // A port the device never opens.
    static bool IsSkippedPort(const std::string& portName);

private:
    void OpenMidiDevice(InputDevice& device);
    void RemoveDevice(const InputDevice& device);
    // On the backend's thread: note-on and note-off become input events of that port's id.
    void MidiInCallback(int deviceID, std::span<const std::uint8_t> message) const;
    int SmallestFreeID() const;
    void LogMidiError(const std::string& message);

    std::shared_ptr<IMidiInBackend> m_Backend;
    // Set by Dispose; read by the callbacks.
    std::atomic<bool> m_QuitFlag{false};
    // The fields below are the main thread's.
    double midiCheckTimer = 0;  // frame time of the next poll, in seconds
    std::vector<InputDevice> deviceList;
    std::string m_LastListError;  // a failing listing is logged when its error changes
};
