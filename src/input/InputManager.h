// The hub of all input: owns the device list, raises every device event on the event bus, and
// maps each note-on to a drum pad through the player's mapping, a per-pad repeat gate and the
// per-pad velocity threshold.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CKeyAssign.h"
#include "core/EPad.h"
#include "core/STInputEvent.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "input/Input_Base.h"

class InputManager : public engine::Component {
public:
    // Hits of one pad closer than this (or exactly this far apart) count as one.
    static constexpr double kRepeatGate_ms = 15.0;

    // The one input manager, or null while none exists. Safe to read from any thread.
    static InputManager* Instance() { return mInstance.load(); }

    // Name of the drum kit in use; written by the device screen, read when results are sent.
    // Main thread only.
    static inline std::string m_DeviceName;

    // Creation: becomes the instance, attaches the keyboard (and the Bluetooth LE device), sets
    // every pad's gate to 0 and registers for the platform messages of its object.
    void Awake() override;
    // Takes up mapping changes made on the main thread.
    void Update() override;
    void OnDestroy() override;

    // Once, from the start-up sequence: the piano key map, the USB MIDI device, and the Bluetooth
    // scan and USB open 3 s later.
    void Init();
    // Starts the Bluetooth LE scan (not in an edition without Bluetooth), then asks the
    // platform to open USB MIDI input.
    void OpenBleAndUsb();
    // At quit: every device's Dispose.
    static void Dispose();

    // The single entry of every device's events; safe from any thread, handled on the calling one.
    void DeviceSignal(STInputEvent evt);
    // The platform's USB MIDI note message "note,velocity,NoteOn" (main thread). A malformed
    // message, or a note or velocity outside 0..127, is logged and dropped.
    void DeviceSignal(const std::string& msg);

    // Devices. AddDevice attaches one to this object; RegisterDevice links one that lives on
    // another object (it must leave before it goes; its destructor does that). Main thread only.
    template <typename T, typename... Args>
    T& AddDevice(Args&&... args) {
        T& device = gameObject().AddComponent<T>(std::forward<Args>(args)...);
        RegisterDevice(device);
        return device;
    }
    void RegisterDevice(Input_Base& device);
    void UnregisterDevice(Input_Base& device);
    const std::vector<Input_Base*>& Devices() const { return m_Devices; }

    // Name of the object the platform addresses its input messages to.
    const std::string& ReceiverName() const { return m_ReceiverName; }

private:
    // The mapping as one hit reads it: fixed arrays, so mapping never allocates.
    struct Mapping {
        std::array<std::array<CKeyAssign, 16>, kDrumPadCount> slots{};
        std::array<int, kDrumPadCount> count{};
        int laneNumber = 8;
    };

    void BroadcastPadEvent(STInputEvent evt);
    // Main thread: rebuilds the mapping when KeyConfig::keyAssign or LocalConfig::laneNumber changed.
    void RefreshMapping();
    bool OnMainThread() const { return std::this_thread::get_id() == m_MainThread; }
    void RegisterMessages();
    engine::Task OpenBleAndUsbLater();
    // The Bluetooth LE device's part (attach on creation, scan after Init).
    void AttachBluetooth();
    void SearchBle();

    static inline std::atomic<InputManager*> mInstance{nullptr};

    // Thread safety: hits may come from a desktop MIDI thread while the main thread runs.
    // KeyConfig::keyAssign and LocalConfig::laneNumber are plain settings that the main thread
    // rewrites at will, so no other thread reads them: the main thread compares them with its own
    // copy (m_SeenAssign, m_SeenLanes) every frame and before each of its own hits, and copies a
    // changed mapping into m_Mapping under m_Lock. A hit takes m_Lock once, for the search, the
    // gate and the threshold (thresholds are atomics), and raises its events after releasing it.
    std::mutex m_Lock;
    Mapping m_Mapping;                                                // guarded by m_Lock
    std::array<double, kDrumPadCount> m_HitTimer{};                   // guarded by m_Lock
    std::array<std::vector<CKeyAssign>, kDrumPadCount> m_SeenAssign;  // main thread only
    int m_SeenLanes = -1;                                             // main thread only
    bool m_MappingBuilt = false;                                      // main thread only
    std::set<std::string> m_LoggedErrors;                             // main thread only

    std::thread::id m_MainThread;
    std::string m_ReceiverName;
    std::vector<Input_Base*> m_Devices;
    std::vector<std::pair<Input_Base*, PlatformInterface::MessageMethods>> m_DeviceMessages;
    bool m_Initialised = false;
};
