// A small application for the input tests: a test runtime, the recording fakes, a scripted
// platform bridge, a bus recorder and an input manager on its own object, with a mapping made
// here. Settings and the bus are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppTime.h"
#include "core/CKeyAssign.h"
#include "core/Common.h"
#include "core/EventCenter.h"
#include "core/KeyConfig.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/PlatformInterface.h"
#include "input/InputManager.h"
#include "input/Input_Bluetooth.h"
#include "support/InputBusTrace.h"
#include "support/RecordingDeviceScreens.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPlatformBridge.h"
#include "support/TestApp.h"

namespace inputtest {

inline CKeyAssign Key(int code) { return {EInputDevice::Keyboard, 0, code}; }
inline CKeyAssign Midi(int device, int note) { return {EInputDevice::MidiIn, device, note}; }

// Every drum pad 16 empty slots, then the given slots from 0 on.
inline void SetPad(EPad pad, std::vector<CKeyAssign> slots) {
    slots.resize(Common::maxAssign);
    KeyConfig::keyAssign[pad] = std::move(slots);
}

// HH: key 'a', note 42 of device 1. SD: key 's', notes 38 and 40 of device 1. BD: note 36 of
// device 1. HT: note 48. CY: note 49 of device 2 only. Every threshold 10, eight lanes.
inline void StandardMapping() {
    for (int p = 0; p < kDrumPadCount; ++p) SetPad(static_cast<EPad>(p), {});
    SetPad(EPad::HH, {Key('a'), Midi(1, 42)});
    SetPad(EPad::SD, {Key('s'), Midi(1, 38), Midi(1, 40)});
    SetPad(EPad::BD, {Key('b'), Midi(1, 36)});
    SetPad(EPad::HT, {Key(0), Midi(1, 48)});
    SetPad(EPad::CY, {Key(0), Midi(2, 49)});
    for (auto& s : Common::sensitivity) s = 10;
    LocalConfig::laneNumber = 8;
}

inline STInputEvent Hit(double t_ms, int device, int note, int velocity = 100, uint8_t type = 0x90) {
    STInputEvent e;
    e.DeviceID = device;
    e.DeviceType = EInputDevice::MidiIn;
    e.Pad = EPad::Unknown;
    e.Type = type;
    e.Note = note;
    e.Velocity = velocity;
    e.TimeStamp_ms = t_ms;
    return e;
}

// Settings, the bus and the platform routing as a fresh application has them, made before the
// fakes below install themselves and put back after they are gone.
struct CleanInputState {
    CleanInputState() { Reset(); }
    ~CleanInputState() { Reset(); }
    static void Reset() {
        EventCenter::Clear();
        PlatformInterface::Reset();
        Common::ResetSettingsState();
        Input_Bluetooth::Reset();
        StandardMapping();
    }
};

class InputFixture : public ::testing::Test {
protected:
    InputFixture() { CreateManager(); }

    // The manager on a new "InputRoot" object (after DestroyManager), as the application makes it.
    InputManager& CreateManager() {
        manager = &app.Runtime().CreateObject("InputRoot").AddComponent<InputManager>();
        return *manager;
    }
    // Destroys the manager's object; the manager goes with it.
    void DestroyManager() { app.Runtime().Destroy(*app.Runtime().Find("InputRoot")); }

    // The shipped language table, in English.
    Language& UseEnglish() {
        auto& language = app.Runtime().CreateObject("Language").AddComponent<Language>();
        language.currentLanguage = LANGUAGE::English;
        return language;
    }

    // A platform message to the manager, delivered by the short frame that follows.
    void Send(const std::string& method, const std::string& text) {
        bridge.SendMessage(manager->ReceiverName(), method, text);
        app.Step(0.001);
    }

    // Frames up to `seconds` of fake time, then the application clock reads that time.
    void AdvanceTo(double seconds) {
        while (app.Clock().RealtimeSinceStartup() + 1e-9 < seconds) app.Step(0.01);
        AppTime::_Update();
    }

    CleanInputState clean;
    testsupport::TestApp app;
    testsupport::RecordingServices services;
    testsupport::RecordingDeviceScreens deviceScreens{services.trace};
    testsupport::ScriptedPlatformBridge bridge;
    testsupport::InputBusTrace bus;
    InputManager* manager = nullptr;
};

}  // namespace inputtest
