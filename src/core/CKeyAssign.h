// One input bound to a pad: the device kind, the device (0 keyboard, 1 to 5 a MIDI device) and the
// key code or MIDI note.
#pragma once

#include "core/EInputDevice.h"

class CKeyAssign {
public:
    EInputDevice DeviceType = EInputDevice::Unknown;
    int ID = 0;
    int Code = 0;

    bool operator==(const CKeyAssign&) const = default;
};
