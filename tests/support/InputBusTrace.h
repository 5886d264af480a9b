// Records the input events of the event bus ("MidiEvent", "KeyboardEventUI", "PadEvent",
// "PadEventUI") in the order listeners see them, from any thread, for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/CallBack.h"
#include "core/EInputDevice.h"
#include "core/STInputEvent.h"

namespace testsupport {

class InputBusTrace {
public:
    struct Entry {
        std::string key;
        EInputDevice kind;
        int id;
        STInputEvent evt;
    };

    InputBusTrace();
    ~InputBusTrace();
    InputBusTrace(const InputBusTrace&) = delete;
    InputBusTrace& operator=(const InputBusTrace&) = delete;

    std::vector<Entry> Entries() const;
    // One short line per event: "MidiEvent M1 38 on", "KeyboardEventUI K0 97", "PadEvent M1 SD",
    // "PadEventUI M1 SD" (K keyboard, M MIDI, then the device id).
    std::vector<std::string> Lines() const;
    // Only the lines of one event name.
    std::vector<std::string> Lines(const std::string& key) const;
    void Clear();

    static std::string Line(const Entry& entry);

private:
    using Listener = CallBack<EInputDevice, int, STInputEvent>;
    Listener ListenerFor(const std::string& key);

    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
    char m_Tokens[4] = {};  // one identity per event name
};

}  // namespace testsupport
