// The names under which the input manager raises its events on the event bus.
#pragma once

#include <string_view>

class EventKey {
public:
    static constexpr std::string_view KeyboardEventUI = "KeyboardEventUI";
    static constexpr std::string_view PadEventUI = "PadEventUI";
    static constexpr std::string_view PadEvent = "PadEvent";
    static constexpr std::string_view MidiEvent = "MidiEvent";
};
