// The settings screens' test world: the headless screen fixture with the real input path under
// it (an input manager with the keyboard and a desktop MIDI-in device on a fake MIDI system whose
// two kits get the ids 1 and 2), the shipped presets and settings files, and a recorder of the
// settings screens' sounds. Hits are pushed from a thread of their own, as a MIDI system calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/Common.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/input/KeyInput.h"
#include "input/IDeviceScreens.h"
#include "input/InputManager.h"
#include "input/Input_Desktop_Midi.h"
#include "program/CanvasScreens.h"
#include "support/FakeMidiInBackend.h"
#include "support/InputTestFixture.h"
#include "support/ScreenTestApp.h"
#include "ui/settings/SettingsSound.h"

namespace settingstest {

inline const std::string kKitA = "Kit A:Kit A MIDI 1 20:0";
inline const std::string kKitB = "Kit B:Kit B MIDI 1 24:0";

// The application clock follows the frames, as the application root makes it.
class AppClock : public engine::Component {
public:
    void Update() override { AppTime::_Update(); }
};

class RecordingSettingsSound : public ui::SettingsSound {
public:
    engine::SoundPtr CreateSound(const std::string& path) override {
        created.push_back(path);
        return nullptr;
    }
    void PlayClickSound(const engine::SoundPtr& /*sound*/, int which) override { clicks.push_back(which); }
    void PlayDrumPad(EPad pad) override { pads.push_back(pad); }
    engine::Task LoadDefaultSoundAndroid(std::string toneFolder) override {
        reloads.push_back(toneFolder);
        co_return;
    }

    std::vector<std::string> created;
    std::vector<int> clicks;
    std::vector<EPad> pads;
    std::vector<std::string> reloads;
};

class SettingsWorld {
public:
    explicit SettingsWorld(testsupport::ScreenTestOptions options = {}) : app(std::move(options)) {
        ui::SettingsSound::Install(&sound);
        AppServices::Install(static_cast<IScreenServices*>(&screens));
        IDeviceScreens::Install(&screens);
        Common::SetPadKeyConfig(testsupport::ReadFile(std::string(CHIPFALL_DATA_DIR) + "/Pad.ini"));
        Common::LoadConfig();
        EXPECT_TRUE(Loom::WaitForJobs(5));
        inputtest::StandardMapping();
        app.Runtime().CreateObject("AppClock").AddComponent<AppClock>();
        manager = &app.Runtime().CreateObject("InputRoot").AddComponent<InputManager>();
        midi->AddPort(kKitA);
        midi->AddPort(kKitB);
        desktop = &manager->AddDevice<Input_Desktop_Midi>(midi);
        // The first poll, at the first fixed step, opens both kits.
        app.StepFor(0.2);
    }
    ~SettingsWorld() {
        EXPECT_TRUE(Loom::WaitForJobs(5));
        ui::SettingsSound::Install(nullptr);
        IDeviceScreens::Install(nullptr);
        AppServices::Install(static_cast<IScreenServices*>(nullptr));
    }
    SettingsWorld(const SettingsWorld&) = delete;
    SettingsWorld& operator=(const SettingsWorld&) = delete;

    // A MIDI message from kit 1 or 2, then frames for `after` seconds (past the learn spacing).
    void Hit(int device, int note, int velocity = 100, uint8_t status = 0x90, double after = 0.15) {
        const std::string& port = device == 1 ? kKitA : kKitB;
        const std::vector<uint8_t> message{status, static_cast<uint8_t>(note),
                                           static_cast<uint8_t>(velocity)};
        bool delivered = false;
        std::thread([&] { delivered = midi->Push(port, message); }).join();
        EXPECT_TRUE(delivered) << port;
        After(after);
    }
    // A key pressed and let go through the keyboard device.
    void Key(int code, double after = 0.15) {
        app.Runtime().Keys().Push({code, true});
        app.Step(0.01);
        app.Runtime().Keys().Push({code, false});
        After(after);
    }
    // A message of the platform to the input manager's object, delivered by the next frame.
    void Platform(const std::string& method, const std::string& text) {
        bridge.SendMessage(manager->ReceiverName(), method, text);
        app.Step();
    }
    // Frames for that long; one short frame for less than a frame.
    void After(double seconds) {
        if (seconds <= 0) return;
        if (seconds < 0.01) {
            app.Step(seconds);
        } else {
            app.StepFor(seconds);
        }
    }

    inputtest::CleanInputState clean;
    testsupport::ScriptedPlatformBridge bridge;
    testsupport::ScreenTestApp app;
    RecordingSettingsSound sound;
    program::CanvasScreens screens{nullptr};
    std::shared_ptr<testsupport::FakeMidiInBackend> midi = std::make_shared<testsupport::FakeMidiInBackend>();
    InputManager* manager = nullptr;
    Input_Desktop_Midi* desktop = nullptr;
};

}  // namespace settingstest
