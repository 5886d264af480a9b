// The input manager: the bus order of each kind of event, the pad mapping, the repeat gate, the
// thresholds, the three-lane fold, short mapping arrays, the delayed USB open, and hits from a
// second thread while the main thread rewrites the mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/DesktopPlatformBridge.h"
#include "core/EventKey.h"
#include "input/Input_Bluetooth.h"
#include "input/Input_Keyboard.h"
#include "input/Input_Mobile_USB.h"
#include "input/KeyMap.h"
#include "support/InputTestFixture.h"

namespace {

using inputtest::Hit;
using inputtest::InputFixture;
using inputtest::Midi;
using inputtest::SetPad;
using Lines = std::vector<std::string>;

class InputManagerTest : public InputFixture {};

TEST_F(InputManagerTest, IsTheInstanceWhileItLives) {
    EXPECT_EQ(InputManager::Instance(), manager);
    EXPECT_EQ(manager->ReceiverName(), "InputRoot");
    EXPECT_EQ(manager->Devices().size(), 2u);  // the keyboard, then the Bluetooth LE device
    EXPECT_NE(dynamic_cast<Input_Keyboard*>(manager->Devices()[0]), nullptr);
    EXPECT_NE(dynamic_cast<Input_Bluetooth*>(manager->Devices()[1]), nullptr);
    DestroyManager();
    EXPECT_EQ(InputManager::Instance(), nullptr);
}

TEST_F(InputManagerTest, AMidiNoteOnRaisesMidiThenPadThenPadUi) {
    manager->DeviceSignal(Hit(100, 1, 38));
    EXPECT_EQ(bus.Lines(), (Lines{"MidiEvent M1 38 on", "PadEvent M1 SD", "PadEventUI M1 SD"}));
    // The first event still carries the device's pad; the mapped ones carry the mapping's.
    EXPECT_EQ(bus.Entries()[0].evt.Pad, EPad::Unknown);
}

TEST_F(InputManagerTest, ANoteOffOrOtherTypeRaisesOnlyMidiEvent) {
    manager->DeviceSignal(Hit(100, 1, 38, 100, 0x80));
    manager->DeviceSignal(Hit(200, 1, 38, 100, 0xB0));
    EXPECT_EQ(bus.Lines(), (Lines{"MidiEvent M1 38 off", "MidiEvent M1 38 other"}));
}

TEST_F(InputManagerTest, AKeyPressRaisesKeyboardUiBeforePadEventAndNoPadUi) {
    STInputEvent key = Hit(100, 0, 's', 127);
    key.DeviceType = EInputDevice::Keyboard;
    key.Shift = true;
    manager->DeviceSignal(key);
    EXPECT_EQ(bus.Lines(), (Lines{"MidiEvent K0 115 on", "KeyboardEventUI K0 115", "PadEvent K0 SD"}));
    EXPECT_TRUE(bus.Entries()[1].evt.Shift);
}

// Each row: hits in order, and the "PadEvent" pads that come out (with their time stamps).
TEST_F(InputManagerTest, MapsGatesAndThresholdsHits) {
    struct Case {
        const char* why;
        std::function<void()> setUp;
        std::vector<STInputEvent> hits;
        Lines pads;
    };
    const Case cases[] = {
        {"the first matching pad in pad order wins, never a later one",
         [] {
             SetPad(EPad::HH, {{}, Midi(1, 38)});
             SetPad(EPad::SD, {{}, {}, Midi(1, 38)});
         },
         {Hit(100, 1, 38)},
         {"HH@100"}},
        {"a note bound for device 2 only does not match device 1", {}, {Hit(100, 1, 49)}, {}},
        {"the device id selects the assignments", {}, {Hit(100, 2, 49)}, {"CY@100"}},
        {"the type of the assignment is not compared",
         [] {
             SetPad(EPad::SD, {{EInputDevice::Keyboard, 1, 38}});
         },
         {Hit(100, 1, 38)},
         {"SD@100"}},
        {"15.0 ms after an accepted hit is dropped, 15.5 ms is not",
         {},
         {Hit(85, 1, 38), Hit(100, 1, 38), Hit(100.5, 1, 38)},
         {"SD@85", "SD@100.5"}},
        {"dropped hits do not move the gate",
         {},
         {Hit(100, 1, 38), Hit(105, 1, 38), Hit(110, 1, 38), Hit(116, 1, 38)},
         {"SD@100", "SD@116"}},
        {"a repeat 10 ms later on one pad is dropped", {}, {Hit(100, 1, 38), Hit(110, 1, 38)}, {"SD@100"}},
        {"two notes of one pad share its gate", {}, {Hit(100, 1, 38), Hit(105, 1, 40)}, {"SD@100"}},
        {"a flam on two pads within 15 ms gives two hits",
         {},
         {Hit(100, 1, 38), Hit(103, 1, 42)},
         {"SD@100", "HH@103"}},
        {"a roll at 20 ms spacing gives every hit",
         {},
         {Hit(100, 1, 38), Hit(120, 1, 38), Hit(140, 1, 38), Hit(160, 1, 38)},
         {"SD@100", "SD@120", "SD@140", "SD@160"}},
        {"the gate starts at 0: a hit at 15 ms after start-up is dropped",
         {},
         {Hit(15, 1, 38), Hit(15.5, 1, 36)},
         {"BD@15.5"}},
        {"a velocity equal to the threshold is dropped, one above it is not",
         {},
         {Hit(100, 1, 38, 10), Hit(200, 1, 38, 11)},
         {"SD@200"}},
        {"a dropped quiet hit does not move the gate", {}, {Hit(100, 1, 38, 5), Hit(105, 1, 38)}, {"SD@105"}},
        {"each pad has its own threshold",
         [] { Common::sensitivity[static_cast<int>(EPad::BD)] = 50; },
         {Hit(100, 1, 38, 40), Hit(100, 1, 36, 40), Hit(200, 1, 36, 51)},
         {"SD@100", "BD@200"}},
        {"a note-on of velocity 0 is always dropped",
         [] { Common::sensitivity[static_cast<int>(EPad::SD)] = 0; },
         {Hit(100, 1, 38, 0)},
         {}},
        {"three lanes: HT is raised as BD but gated as HT",
         [] { LocalConfig::laneNumber = 3; },
         {Hit(100, 1, 48), Hit(105, 1, 36), Hit(108, 1, 48)},
         {"BD@100", "BD@105"}},
        {"three lanes: the hi-hat and snare keep their lanes",
         [] { LocalConfig::laneNumber = 3; },
         {Hit(100, 1, 42), Hit(100, 1, 38)},
         {"HH@100", "SD@100"}},
        {"five lanes fold nothing", [] { LocalConfig::laneNumber = 5; }, {Hit(100, 1, 48)}, {"HT@100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        inputtest::StandardMapping();
        if (c.setUp) c.setUp();
        DestroyManager();
        auto& mgr = CreateManager();
        bus.Clear();
        for (const auto& hit : c.hits) mgr.DeviceSignal(hit);
        Lines pads;
        for (const auto& e : bus.Entries()) {
            if (e.key != "PadEvent") continue;
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%g", e.evt.TimeStamp_ms);
            pads.push_back(testsupport::InputBusTrace::Line(e).substr(std::string("PadEvent M1 ").size()) +
                           "@" + stamp);
        }
        EXPECT_EQ(pads, c.pads);
    }
}

TEST_F(InputManagerTest, AMappingChangeOnTheMainThreadTakesEffectAtOnce) {
    manager->DeviceSignal(Hit(100, 1, 50));
    SetPad(EPad::LT, {{}, Midi(1, 50)});
    manager->DeviceSignal(Hit(200, 1, 50));
    EXPECT_EQ(bus.Lines("PadEvent"), (Lines{"PadEvent M1 LT"}));
}

TEST_F(InputManagerTest, AListenerOfMidiEventCanRebindThePadOfTheSameHit) {
    // The pad-setting screen learns a note from "MidiEvent"; the hit itself then maps already.
    const auto learn =
        CallBack<EInputDevice, int, STInputEvent>::WithToken(this, [](EInputDevice, int, STInputEvent e) {
            SetPad(EPad::RD, {{}, Midi(e.DeviceID, e.Note)});
        });
    EventCenter::AddListener(EventKey::MidiEvent, learn);
    manager->DeviceSignal(Hit(100, 1, 51));
    EventCenter::RemoveListener(EventKey::MidiEvent, learn);
    EXPECT_EQ(bus.Lines("PadEvent"), (Lines{"PadEvent M1 RD"}));
}

TEST_F(InputManagerTest, AShortMappingArrayIsReadAsFarAsItGoesAndLoggedOnce) {
    KeyConfig::keyAssign[EPad::HH].clear();                        // a pad without slots
    KeyConfig::keyAssign[EPad::SD] = {{}, {}, Midi(1, 38)};        // three slots
    KeyConfig::keyAssign[EPad::BD].resize(Common::maxAssign + 4);  // longer: the rest is not read
    KeyConfig::keyAssign[EPad::BD][Common::maxAssign] = Midi(1, 37);
    for (int frame = 0; frame < 3; ++frame) app.Step(0.01);
    manager->DeviceSignal(Hit(100, 1, 38));
    manager->DeviceSignal(Hit(100, 1, 36));  // BD's own slot 1 still maps
    manager->DeviceSignal(Hit(100, 1, 42));  // HH's note is gone with its slots
    manager->DeviceSignal(Hit(100, 1, 37));
    EXPECT_EQ(bus.Lines("PadEvent"), (Lines{"PadEvent M1 SD", "PadEvent M1 BD"}));

    // Another change elsewhere rebuilds the mapping; the same faults are not logged again.
    SetPad(EPad::LT, {{}, Midi(1, 45)});
    app.Step(0.01);
    int logged = 0;
    for (const auto& line : app.LogCapture().Lines()) {
        if (line.text == "KeyConfig: pad SD has 3 of 16 slots; the missing ones map nothing") ++logged;
    }
    EXPECT_EQ(logged, 1);
    EXPECT_TRUE(app.LogCapture().Contains(
        engine::LogType::Error, "KeyConfig: pad HH has 0 of 16 slots; the missing ones map nothing"));
}

TEST_F(InputManagerTest, APadEventListenerErrorIsLoggedAndSkipsPadUiOnly) {
    const auto failing = CallBack<EInputDevice, int, STInputEvent>::WithToken(
        this, [](EInputDevice, int, STInputEvent) { throw std::runtime_error("judge failed"); });
    EventCenter::AddListener(EventKey::PadEvent, failing);
    EXPECT_NO_THROW(manager->DeviceSignal(Hit(100, 1, 38)));
    EXPECT_EQ(bus.Lines(), (Lines{"MidiEvent M1 38 on", "PadEvent M1 SD"}));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "pad event listener: judge failed"));
    // The gate moved all the same.
    manager->DeviceSignal(Hit(110, 1, 38));
    EXPECT_EQ(bus.Lines("PadEvent").size(), 1u);
    EventCenter::RemoveListener(EventKey::PadEvent, failing);
}

TEST_F(InputManagerTest, AMidiEventListenerErrorPassesToTheDevice) {
    const auto failing = CallBack<EInputDevice, int, STInputEvent>::WithToken(
        this, [](EInputDevice, int, STInputEvent) { throw std::runtime_error("screen failed"); });
    EventCenter::AddListener(EventKey::MidiEvent, failing);
    EXPECT_THROW(manager->DeviceSignal(Hit(100, 1, 38)), std::runtime_error);
    EventCenter::RemoveListener(EventKey::MidiEvent, failing);
    EXPECT_TRUE(bus.Lines("PadEvent").empty());
}

TEST_F(InputManagerTest, OpensUsbMidiThreeSecondsAfterInitInEveryChannel) {
    for (const std::string channel : {"Ch_Normal", "Ch_Jorvale"}) {
        SCOPED_TRACE(channel);
        services.online.SetChannel(channel);
        DestroyManager();
        auto& mgr = CreateManager();
        bridge.calls.clear();
        mgr.Init();
        app.StepFor(2.95);
        EXPECT_TRUE(bridge.CallsOf("OpenUsbMidi").empty());
        app.StepFor(0.1);
        EXPECT_EQ(bridge.CallsOf("OpenUsbMidi").size(), 1u);
        app.StepFor(5);
        EXPECT_EQ(bridge.CallsOf("OpenUsbMidi").size(), 1u);
        // The scan, where there is one, is asked for before the USB port.
        const auto calls = bridge.calls;
        const bool scans = channel != "Ch_Jorvale";
        EXPECT_EQ(bridge.CallsOf("SearchBLE").size(), scans ? 1u : 0u);
        if (scans) {
            const auto scan = std::find_if(calls.begin(), calls.end(),
                                           [](const auto& c) { return c.method == "SearchBLE"; });
            const auto usb = std::find_if(calls.begin(), calls.end(),
                                          [](const auto& c) { return c.method == "OpenUsbMidi"; });
            EXPECT_LT(scan, usb);
        }
    }
}

TEST_F(InputManagerTest, OnTheDesktopBridgeUsbMidiIsNotAvailable) {
    DesktopPlatformBridge desktop;
    PlatformInterface::Install(&desktop);
    manager->Init();
    app.StepFor(3.1);
    EXPECT_TRUE(app.LogCapture().Contains("Platform method OpenUsbMidi is not available on this system"));
    PlatformInterface::Install(nullptr);
}

TEST_F(InputManagerTest, InitAttachesTheUsbDeviceAndFillsThePianoKeys) {
    manager->Init();
    ASSERT_EQ(manager->Devices().size(), 3u);
    EXPECT_NE(dynamic_cast<Input_Mobile_USB*>(manager->Devices()[2]), nullptr);
    EXPECT_EQ(KeyMap::KeyCode2MidiValue('s'), 67);
    manager->Init();
    EXPECT_EQ(manager->Devices().size(), 3u);
}

TEST_F(InputManagerTest, DisposeReachesEveryDevice) {
    struct Probe : Input_Base {
        int* disposed = nullptr;
        void Dispose() override { ++*disposed; }
    };
    int disposed = 0;
    auto& other = app.Runtime().CreateObject("Desktop");
    auto& probe = other.AddComponent<Probe>();
    probe.disposed = &disposed;
    manager->RegisterDevice(probe);
    EXPECT_EQ(probe.m_InputMgr.load(), manager);
    InputManager::Dispose();
    EXPECT_EQ(disposed, 1);
    // When the manager goes first, the device is stopped and its link cut.
    DestroyManager();
    EXPECT_EQ(disposed, 2);
    EXPECT_EQ(probe.m_InputMgr.load(), nullptr);
}

// Two threads hit the kit while the main thread keeps rewriting the mapping, the lane count and a
// threshold and running frames. Accepted hits of one pad are never 15 ms or less apart, and each
// comes out as one of the mappings the main thread wrote.
TEST_F(InputManagerTest, HitsFromOtherThreadsWhileTheMainThreadChangesTheMapping) {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    auto drummer = [&](double offset) {
        // Plays until the main thread is done, so the two always overlap.
        for (int i = 0; !stop; ++i) {
            const double t = 100 + i * 3.0 + offset;
            manager->DeviceSignal(Hit(t, 1, i % 2 ? 38 : 48));
            ++sent;
        }
    };
    std::thread a(drummer, 0.0), b(drummer, 1.5);
    // At least 400 frames, and on until the drummers have played: on a loaded machine they may not
    // have been scheduled before the frames are over.
    for (int frame = 0; frame < 400 || sent.load() < 400; ++frame) {
        const bool odd = frame % 2 != 0;
        SetPad(EPad::SD, {{}, Midi(1, odd ? 38 : 39)});
        LocalConfig::laneNumber = odd ? 3 : 8;
        Common::sensitivity[static_cast<int>(EPad::HT)] = odd ? 10 : 20;
        manager->DeviceSignal(Hit(50000 + frame * 20.0, 1, 38));  // the main thread plays too
        app.Step(0.001);
    }
    stop = true;
    a.join();
    b.join();

    std::map<int, std::vector<double>> accepted;  // note -> accepted time stamps
    for (const auto& e : bus.Entries()) {
        if (e.key != "PadEvent") continue;
        if (e.evt.Note == 38) {
            EXPECT_EQ(e.evt.Pad, EPad::SD);
        } else {
            EXPECT_TRUE(e.evt.Pad == EPad::HT || e.evt.Pad == EPad::BD) << static_cast<int>(e.evt.Pad);
        }
        accepted[e.evt.Note].push_back(e.evt.TimeStamp_ms);
    }
    EXPECT_GT(sent.load(), 0);
    EXPECT_FALSE(accepted[48].empty());
    for (auto& [note, stamps] : accepted) {
        std::sort(stamps.begin(), stamps.end());
        for (size_t i = 1; i < stamps.size(); ++i) EXPECT_GT(stamps[i] - stamps[i - 1], 15.0) << note;
    }
}

}  // namespace
