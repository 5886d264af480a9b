// The Bluetooth LE MIDI device: the platform scans, connects and forwards each BLE-MIDI packet; this
// side asks for those, passes the platform's notices to the device screen and turns packets into notes.
#pragma once

#include <memory>
#include <string>

#include "input/BleMidiParser.h"
#include "input/Input_Base.h"

class Input_Bluetooth : public Input_Base {
public:
    // Turns the parser's note-on and note-off into input events of device 1; the rest is ignored.
    class MyOnMidiInputEventListener : public OnMidiInputEventListener {
    public:
        void onMidiNoteOff(const std::string& sender, int channel, int note, int velocity) override;
        void onMidiNoteOn(const std::string& sender, int channel, int note, int velocity) override;
    };

    static constexpr int kDeviceID = 1;

    // The device, while one exists. Main thread only, like everything here.
    static inline Input_Bluetooth* m_Instance = nullptr;
    // Made by the first device and kept, so running status survives a re-created device.
    static inline std::unique_ptr<BleMidiParser> m_MidiParser;
    // A scan runs; read by the device screen.
    static inline bool m_IsScanning = false;

    ~Input_Bluetooth() override;
    void Awake() override;

    // The six messages of the platform's Bluetooth side.
    PlatformInterface::MessageMethods Messages() override;

    // A platform without Bluetooth LE MIDI (the desktop) answers these as not available; then no
    // scan is left marked as running.
    static void SearchBLE();
    static void StopSearchBLE();
    static void ConnectBLE(const std::string& address);
    static void DisconnectBLE(const std::string& address);

    void OnBleDiscoverDevice(const std::string& text);
    void OnBleDeviceConnected(const std::string& text);
    void OnBleDeviceDisconnect(const std::string& text);
    void OnBleDeviceFailToConnect(const std::string& text);
    // {"data": hexadecimal text of one packet}; a pair that is not hexadecimal drops the whole packet.
    void OnBleDeviceSignalParse(const std::string& text);
    void OnStopScanning(const std::string& text);

    // Back to the state of a fresh process: no parser, no scan (tests).
    static void Reset();

private:
    void SignalNote(uint8_t type, int note, int velocity) const;
};
