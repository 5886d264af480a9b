// The input record of the whole application: one key press, touch or MIDI note as the devices
// build it and the event bus carries it. A plain value, copied to every listener.
#pragma once

#include <cstdint>

#include "core/EInputDevice.h"
#include "core/EPad.h"

struct STInputEvent {
    // The MIDI status kinds a device puts in `Type`.
    enum class EMidiEventType : uint8_t { None = 0x00, NoteOff = 0x80, NoteOn = 0x90 };

    int32_t DeviceID = 0;
    EInputDevice DeviceType = EInputDevice::Unknown;
    EPad Pad = EPad::Unknown;
    uint8_t Type = 0;
    int32_t Note = 0;  // MIDI note number, or the key code of a keyboard event
    int32_t Velocity = 0;
    double TimeStamp_ms = 0;  // unscaled application clock on arrival
    // The unscaled clock read at the arrival itself (AppTime::Now_ms, or the window system's stamp
    // of a key), finer than the frame's TimeStamp_ms; the judgement times hits by it. Negative: not
    // known, the hit is timed when it is judged.
    double ArrivalTime_ms = -1;
    bool Alt = false;
    bool Control = false;
    bool Shift = false;

    EMidiEventType MidiEventType() const { return static_cast<EMidiEventType>(Type); }
    int32_t KeyCode() const { return Note; }

    bool operator==(const STInputEvent&) const = default;
};
