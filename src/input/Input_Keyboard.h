// The computer keyboard as an input device: key presses and releases become note-on and note-off
// events of device 0, so that a keyboard plays the drums, drives the menus and plays the piano.
#pragma once

#include "engine/input/KeyInput.h"
#include "input/Input_Base.h"

class Input_Keyboard : public Input_Base {
public:
    void Awake() override;
    void OnDestroy() override;

    // One key event of the frame's event pass (main thread).
    void OnKeyEvent(const engine::KeyEvent& event);

    // Real time since start-up (s) of the last key-down that produced an event, and its key.
    double m_KeyDownTime = 0;
    int lastKey = 0;

    // The same key down again within this time is one press.
    static constexpr double kRepeatFilter_s = 0.05;

private:
    engine::KeyInput::ListenerId m_Listener = 0;
};
