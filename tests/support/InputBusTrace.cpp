// The input bus recorder.
#include "support/InputBusTrace.h"

#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/STPadValue.h"

namespace testsupport {
namespace {

// Subscribes one listener per event name and appends what arrives to a single list, which keeps
// the order across names. A name's position in this table also selects its token, so the table,
// the loops of four and m_Tokens must stay the same length. Recording and reading share one mutex;
// the text lines are made from a copy taken under it.
const std::string_view kKeys[] = {EventKey::MidiEvent, EventKey::KeyboardEventUI, EventKey::PadEvent,
                                  EventKey::PadEventUI};

std::string PadName(EPad pad) {
    const int p = static_cast<int>(pad);
    // A pad value outside the name table, negative ones included, is shown as "Unknown".
    if (p >= 0 && p < STPadValue<int>::Count) return std::string(STPadValue<int>::Names[p]);
    return "Unknown";
}

}  // namespace

InputBusTrace::InputBusTrace() {
    for (int i = 0; i < 4; ++i) EventCenter::AddListener(kKeys[i], ListenerFor(std::string(kKeys[i])));
}

InputBusTrace::~InputBusTrace() {
    // A lambda cannot be compared with another, so the listener is built again with the same token
    // address to identify the one that was added.
    for (int i = 0; i < 4; ++i) EventCenter::RemoveListener(kKeys[i], ListenerFor(std::string(kKeys[i])));
}

InputBusTrace::Listener InputBusTrace::ListenerFor(const std::string& key) {
    // The key must be one of kKeys, since the search ends only on a match.
    int index = 0;
    while (kKeys[index] != key) ++index;
    // The listener holds `this`, so the recorder must stay at one address while subscribed.
    return Listener::WithToken(&m_Tokens[index], [this, key](EInputDevice kind, int id, STInputEvent evt) {
        std::lock_guard lock(m_Mutex);
        m_Entries.push_back({key, kind, id, evt});
    });
}

std::vector<InputBusTrace::Entry> InputBusTrace::Entries() const {
    // The list is copied under the lock, so a caller can walk the result while other threads go on
    // recording.
    std::lock_guard lock(m_Mutex);
    return m_Entries;
}

std::string InputBusTrace::Line(const Entry& e) {
    std::string device = (e.kind == EInputDevice::Keyboard ? "K"
                          : e.kind == EInputDevice::MidiIn ? "M"
                                                           : "?") +
                         std::to_string(e.id);
    if (e.key == EventKey::MidiEvent) {
        // The whole type byte is compared and velocity is ignored: 0x90 with velocity 0 still
        // reads "on", and 0x91 reads "other".
        const char* type = e.evt.Type == 0x90 ? "on" : e.evt.Type == 0x80 ? "off" : "other";
        return e.key + " " + device + " " + std::to_string(e.evt.Note) + " " + type;
    }
    if (e.key == EventKey::KeyboardEventUI) return e.key + " " + device + " " + std::to_string(e.evt.Note);
    return e.key + " " + device + " " + PadName(e.evt.Pad);
}

std::vector<std::string> InputBusTrace::Lines() const {
    std::vector<std::string> lines;
    for (const auto& e : Entries()) lines.push_back(Line(e));
    return lines;
}

std::vector<std::string> InputBusTrace::Lines(const std::string& key) const {
    std::vector<std::string> lines;
    for (const auto& e : Entries()) {
        if (e.key == key) lines.push_back(Line(e));
    }
    return lines;
}

void InputBusTrace::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Entries.clear();
}

}  // namespace testsupport
