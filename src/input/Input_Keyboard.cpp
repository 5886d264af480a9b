// The keyboard device.
#include "input/Input_Keyboard.h"

#include "core/AppTime.h"
#include "engine/Runtime.h"
#include "engine/input/KeyCodes.h"

void Input_Keyboard::Awake() {
    m_Listener = runtime().Keys().AddListener([this](const engine::KeyEvent& e) { OnKeyEvent(e); });
}

void Input_Keyboard::OnDestroy() { runtime().Keys().RemoveListener(m_Listener); }

void Input_Keyboard::OnKeyEvent(const engine::KeyEvent& event) {
    // A touch on the screen silences the keyboard; a key without a code would match the empty
    // slots of the mapping.
    if (runtime().Keys().TouchCount() > 0 || event.keyCode == engine::KeyCodes::None) return;

    STInputEvent evt;
    evt.DeviceID = 0;
    evt.DeviceType = EInputDevice::Keyboard;
    evt.Pad = EPad::HH;
    evt.Note = event.keyCode;
    evt.Velocity = 127;
    evt.TimeStamp_ms = AppTime::UnscaleTime_ms();
    // When the key went down, not when the frame hands it on: up to a frame earlier.
    evt.ArrivalTime_ms = event.time_s >= 0 ? event.time_s * 1000.0 : AppTime::Now_ms();
    evt.Alt = event.alt;
    evt.Control = event.control;
    evt.Shift = event.shift;

    if (event.down) {
        if (event.repeat) return;  // a held key
        const double now = runtime().RealtimeSinceStartup();
        if (now - m_KeyDownTime < kRepeatFilter_s && event.keyCode == lastKey) return;
        m_KeyDownTime = now;
        lastKey = event.keyCode;
        evt.Type = static_cast<uint8_t>(STInputEvent::EMidiEventType::NoteOn);
    } else {
        evt.Type = static_cast<uint8_t>(STInputEvent::EMidiEventType::NoteOff);
    }
    Signal(evt);
}
