// The desktop MIDI-in device: the port poll with its notices, the open failure dialog, the note
// callback and the closing at quit.
#include "input/Input_Desktop_Midi.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>
#include <utility>

#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/Language.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/text/TextFormat.h"
#include "input/IDeviceScreens.h"
#include "input/RtMidiInBackend.h"

namespace {

constexpr float kNoticeSeconds = 3;

// The language's "MidiError" text around the message; the message alone when there is no text.
std::string MidiErrorText(const std::string& message) {
    const std::string pattern = Language::Get("MidiError");
    return pattern.empty() ? message : engine::FormatText(pattern, message);
}

// Empty text is not a number, so a tail such as "28:" fails. The parameter is unsigned char
// because isdigit is undefined for negative values, which bytes of a non-ASCII port name can be.
bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// ALSA lists a port as "client:port client-number:port-number"; the user sees it without the numbers.
std::string ProductNameOf(const std::string& portName) {
    // Only a last word of the form digits, colon, digits is cut: "Kit:Kit MIDI 1 28:0" becomes
    // "Kit:Kit MIDI 1", while "Kit:Kit MIDI 1" stays whole because "1" has no colon.
    const auto space = portName.rfind(' ');
    if (space == std::string::npos) return portName;
    const std::string_view numbers = std::string_view(portName).substr(space + 1);
    const auto colon = numbers.find(':');
    if (colon == std::string_view::npos || !IsDigits(numbers.substr(0, colon)) ||
        !IsDigits(numbers.substr(colon + 1))) {
        return portName;
    }
    return portName.substr(0, space);
}

}  // namespace

Input_Desktop_Midi::Input_Desktop_Midi(std::shared_ptr<IMidiInBackend> backend)
    : m_Backend(backend ? std::move(backend) : std::make_shared<RtMidiInBackend>(kClientName)) {}

// The port callbacks capture this and read its members, so the ports must be closed before the
// members go. After a quit this second call returns at once.
Input_Desktop_Midi::~Input_Desktop_Midi() { Dispose(); }

void Input_Desktop_Midi::Awake() {
    // Due immediately, so the first fixed step polls without waiting out an interval.
    midiCheckTimer = runtime().Loop().FrameTime();
    if (!m_Backend->Available()) engine::Log::Info("No MIDI input on this system: " + m_Backend->Problem());
}

void Input_Desktop_Midi::FixedUpdate() {
    const double now = runtime().Loop().FrameTime();
    if (m_QuitFlag.load() || now < midiCheckTimer) return;
    CheckDeviceList();
    // Counted from this step and not from the missed deadline: a poll due at 10.0 s that runs at
    // 10.3 s puts the next at 12.3 s. A long stall thus costs one poll, not a burst.
    midiCheckTimer = now + kCheckInterval_s;
}

std::string Input_Desktop_Midi::Address(int deviceID) { return "MidiIn " + std::to_string(deviceID); }

bool Input_Desktop_Midi::IsSkippedPort(const std::string& portName) {
    // The colon is part of the match, so a client whose name merely begins the same way is not
    // skipped.
    return portName.starts_with("Midi Through:") || portName.starts_with(std::string(kClientName) + ":");
}

void Input_Desktop_Midi::CheckDeviceList() {
    if (m_QuitFlag.load()) return;
    try {
        // If listing throws, deviceList is still untouched, so a passing failure does not close
        // ports that are open.
        std::vector<std::string> ports = m_Backend->ListPorts();
        // Forgotten after a good listing, so the same error is logged again if it returns later.
        m_LastListError.clear();
        // In the system's order (the order they came in), each once.
        std::vector<std::string> usable;
        for (std::string& port : ports) {
            // The name is a port's only identity from here on (it becomes the GUID), so two ports
            // of one name count as one device.
            if (!IsSkippedPort(port) && std::find(usable.begin(), usable.end(), port) == usable.end())
                usable.push_back(std::move(port));
        }
        ports = std::move(usable);
        // Compared with the list of the previous poll; one port replacing another in the same poll
        // leaves the number equal and logs nothing.
        if (ports.size() != deviceList.size()) {
            engine::Log::Info(engine::FormatText("MIDI device number ：{0}", ports.size()));
        }

        // Leavers first, so that their ids are free for the newcomers of this poll.
        std::vector<InputDevice> gone;
        std::erase_if(deviceList, [&](const InputDevice& d) {
            if (std::find(ports.begin(), ports.end(), d.GUID) != ports.end()) return false;
            // Copied out because RemoveDevice still needs the handle, name and id after the entry
            // has left the list.
            gone.push_back(d);
            return true;
        });
        // The address is built from the id. If device 1 leaves as another port arrives, the
        // newcomer becomes "MidiIn 1" too, so the old row must go before the new one is announced.
        for (const InputDevice& device : gone) RemoveDevice(device);

        for (const std::string& port : ports) {
            const bool listed = std::any_of(deviceList.begin(), deviceList.end(),
                                            [&port](const InputDevice& d) { return d.GUID == port; });
            if (listed) continue;
            InputDevice device;
            device.GUID = port;
            // Each newcomer joins the list before the next is numbered, so two arriving in one
            // poll get different ids.
            device.DeviceID = SmallestFreeID();
            device.ProductName = ProductNameOf(port);
            deviceList.push_back(std::move(device));
        }
        // Ports in Error stay as they are until they leave.
        for (InputDevice& device : deviceList) {
            // Opening moves the state on to Connected or Error, so a port that fails is tried once
            // and does not bring up the dialog at each poll.
            if (device.deviceState == InputDeviceState::New) OpenMidiDevice(device);
        }
    } catch (const std::exception& e) {
        LogMidiError(e.what());
    }
}

void Input_Desktop_Midi::OpenMidiDevice(InputDevice& device) {
    // The callback gets a copy of the id, not the device: entries move within the vector as ports
    // come and go, and a message may arrive before Open has returned.
    const int id = device.DeviceID;
    const auto result = m_Backend->Open(
        device.GUID, [this, id](std::span<const std::uint8_t> message) { MidiInCallback(id, message); });
    // Handle 0 means not open; RemoveDevice and Dispose rely on it to know what to close.
    device.hMidiIn = result.handle;
    device.deviceState = result.handle ? InputDeviceState::Connected : InputDeviceState::Error;
    if (!result.handle) {
        engine::Log::Error(MidiErrorText(device.ProductName + ": " + result.error));
        // Only this port is given up; the others are still polled and no quit is offered.
        AppServices::Screens().MessageBoxShow(Language::Get("MidiInitErrTitle"),
                                              Language::Get("MidiInitErrDesc"), MessageBoxType::Done, nullptr,
                                              nullptr, 30);
    }
    auto& screens = IDeviceScreens::Current();
    // Also done for a port that failed to open: it gets a row but is not reported as connected.
    screens.OnDiscoverDevice(false, Address(id), device.ProductName);
    if (device.deviceState != InputDeviceState::Connected) return;
    const std::string desc = engine::FormatText(Language::Get("DeviceConnectedDesc"), device.ProductName);
    AppServices::Screens().RightTipsInsertMsg(Language::Get("DeviceConnectedTitle"), desc, kNoticeSeconds, 0);
    engine::Log::Info(desc);
    screens.OnDeviceConnected(Address(id));
}

void Input_Desktop_Midi::RemoveDevice(const InputDevice& device) {
    // Closed before the notices, so that the port's notes have ended before its id is given to
    // another.
    if (device.hMidiIn) m_Backend->Close(device.hMidiIn);
    // A port that never opened was never announced as connected: its row goes without a notice.
    if (device.deviceState == InputDeviceState::Connected) {
        const std::string desc =
            engine::FormatText(Language::Get("DeviceDisconnectedDesc"), device.ProductName);
        AppServices::Screens().RightTipsInsertMsg(Language::Get("DeviceDisconnectedTitle"), desc,
                                                  kNoticeSeconds, 0);
        engine::Log::Info(desc);
    }
    IDeviceScreens::Current().OnDeviceDisconnect(Address(device.DeviceID));
}

void Input_Desktop_Midi::MidiInCallback(int deviceID, std::span<const std::uint8_t> message) const {
    // An exception that left this function would end up on the backend's thread, so all are
    // caught. Only the arguments, the atomic flag and the base's atomic manager link are used
    // here, not deviceList.
    try {
        if (m_QuitFlag.load() || message.size() < 3) return;
        // The low four bits are the channel: 0x99, a note-on on channel 10, becomes 0x90. Every
        // channel is therefore accepted.
        const std::uint8_t kind = message[0] & 0xF0;
        const std::uint8_t note = message[1];
        const std::uint8_t velocity = message[2];
        if ((kind != 0x80 && kind != 0x90) || note > 127 || velocity > 127) return;
        STInputEvent evt;
        evt.DeviceID = deviceID;
        evt.DeviceType = EInputDevice::MidiIn;
        evt.Pad = EPad::Unknown;
        // Many kits and keyboards release a note with a note-on of velocity 0.
        evt.Type = kind == 0x90 && velocity > 0 ? 0x90 : 0x80;
        evt.Note = note;
        evt.Velocity = velocity;
        evt.TimeStamp_ms = AppTime::UnscaleTime_ms();
        evt.ArrivalTime_ms = AppTime::Now_ms();
        Signal(evt);
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("MIDI input: ") + e.what());
    } catch (...) {
        engine::Log::Exception("MIDI input: unknown exception");
    }
}

int Input_Desktop_Midi::SmallestFreeID() const {
    int id = 1;
    // Ids 1 and 3 in use give 2; an empty list gives 1.
    while (std::any_of(deviceList.begin(), deviceList.end(),
                       [id](const InputDevice& d) { return d.DeviceID == id; }))
        ++id;
    return id;
}

void Input_Desktop_Midi::LogMidiError(const std::string& message) {
    // Only the last text is remembered: the errors A, A, B, A in a row log three times.
    if (message == m_LastListError) return;
    m_LastListError = message;
    engine::Log::Error(MidiErrorText(message));
}

void Input_Desktop_Midi::Dispose() {
    // Test and set in one step, so only the first call closes anything. The flag goes up before
    // the closing, so callbacks that start meanwhile drop their notes and no poll reopens a port.
    if (m_QuitFlag.exchange(true)) return;
    engine::Log::Info("Dispose MIDI : " + std::to_string(deviceList.size()));
    for (const InputDevice& device : deviceList) {
        if (device.hMidiIn) m_Backend->Close(device.hMidiIn);
    }
    // Unlike RemoveDevice, this shows no notice and does not tell the device screen.
    deviceList.clear();
}
