// The settings screens in a real window, kept as pictures under screenshots/: each tab of the
// settings screen (opened and closed as the home screen does, the files then changed on disk),
// the first-use device choice and the device manager with a fake kit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "core/KeyConfig.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/canvas/Toggle.h"
#include "engine/gl/GlRenderer.h"
#include "engine/input/KeyCodes.h"
#include "input/IDeviceScreens.h"
#include "input/InputManager.h"
#include "input/Input_Desktop_Midi.h"
#include "program/CanvasScreens.h"
#include "support/FakeMidiInBackend.h"
#include "support/InputTestFixture.h"
#include "support/RenderRig.h"
#include "support/ScreenWorld.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/TextureMgr.h"
#include "ui/settings/DelayTestUI.h"
#include "ui/settings/DeviceChangeUI.h"
#include "ui/settings/DeviceMgrUI.h"
#include "ui/settings/PadSettingUI.h"
#include "ui/settings/SystemSettingUI.h"

namespace {

using engine::KeyCodes;
using testsupport::CountDiffering;
using testsupport::PixelAt;

// The build's data folder: it has the pictures the build draws.
testsupport::TestAppOptions BuildData() {
    testsupport::TestAppOptions options;
    options.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    return options;
}

struct Window {
    Window() : rig(1920, 1080, BuildData()) {
        if (!rig.ok()) return;
        rig.App().Step(0.01);
        world = std::make_unique<testsupport::ScreenWorld>(rig.Runtime());
        AppServices::Install(static_cast<IScreenServices*>(&screens));
        IDeviceScreens::Install(&screens);
        Common::SetPadKeyConfig(testsupport::ReadFile(std::string(CHIPFALL_DATA_DIR) + "/Pad.ini"));
        Common::LoadConfig();
        EXPECT_TRUE(Loom::WaitForJobs(5));
        Language::Instance()->currentLanguage = LANGUAGE::English;
        MessageBox::EnableShow();
    }
    ~Window() {
        EXPECT_TRUE(Loom::WaitForJobs(5));
        IDeviceScreens::Install(nullptr);
        AppServices::Install(static_cast<IScreenServices*>(nullptr));
        world.reset();
    }
    // Frames for the screen's tweens, then until every picture is decoded and uploaded (a frame
    // may ask for more), then one kept as screenshots/<name>.png.
    engine::Picture Shot(const std::string& name) {
        for (int i = 0; i <= 61; ++i) rig.App().Step(0.02);
        for (int i = 0; i < 100 && !rig.Renderer().Textures().Idle(); ++i) {
            rig.Renderer().Textures().Finish();
            rig.App().Step(0.02);
        }
        return rig.Frame(name);
    }
    // Pixels that differ from the one in the upper-left corner: an empty screen has few.
    static int Ink(const engine::Picture& p) {
        return CountDiffering(p, 0, 0, p.width, p.height, PixelAt(p, 2, 2));
    }
    void Key(int code) {
        testsupport::ScreenWorld::Key(code);
        rig.App().Step(0.02);
    }

    inputtest::CleanInputState clean;
    testsupport::RenderRig rig;
    std::unique_ptr<testsupport::ScreenWorld> world;
    program::CanvasScreens screens{nullptr};
};

nlohmann::json ReadSettings(const std::string& file) {
    return nlohmann::json::parse(
        testsupport::ReadFile(std::filesystem::path(AppConst::CustomConfigPath()) / file));
}

TEST(SettingsWindow, EachTabOpensAndClosesAndTheFilesChange) {
    Window w;
    ASSERT_TRUE(w.rig.ok()) << w.rig.error();
    SystemSettingUI* host = SystemSettingUI::Instance();
    ASSERT_NE(host, nullptr);
    struct Tab {
        int index;
        const char* shot;
    };
    const Tab tabs[] = {
        {0, "settings_general"}, {1, "settings_pad"}, {2, "settings_latency"}, {3, "settings_tone"}};
    int offset = -600;
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.shot);
        // As the home screen opens it.
        host->Show();
        host->SwitchGeneralPanel();
        if (tab.index == 3) {
            host->SwitchTonePanel();
        } else {
            w.world->Click(*host->gameObject().Find("BG/Top/" + std::to_string(tab.index + 1)));
        }
        if (tab.index == 1) PadSettingUI::Instance()->m_LeftItemList[3].toggle->SetIsOn(true);
        if (tab.index == 2) DelayTestUI::Instance()->StartTest();
        const auto shot = w.Shot(tab.shot);
        ASSERT_TRUE(shot.ok());
        EXPECT_GT(Window::Ink(shot), 200000) << "a screen with its parts drawn";

        offset += 10;
        LocalConfig::bgmOffset = offset;
        w.Key(KeyCodes::Escape);
        EXPECT_FALSE(host->gameObject().activeSelf());
        ASSERT_TRUE(Loom::WaitForJobs(5));
        EXPECT_EQ(ReadSettings("LocalConfig.json")["bgmOffset"], offset);
    }
}

TEST(SettingsWindow, TheDeviceChoiceAndTheDeviceManagerWithAKit) {
    Window w;
    ASSERT_TRUE(w.rig.ok()) << w.rig.error();
    DeviceChangeUI* choice = DeviceChangeUI::Instance();
    ASSERT_NE(choice, nullptr);
    choice->Show();
    w.Key(KeyCodes::RightArrow);
    const auto first = w.Shot("device_choice");
    ASSERT_TRUE(first.ok());
    EXPECT_GT(Window::Ink(first), 200000);
    w.Key(KeyCodes::Return);
    EXPECT_FALSE(DeviceChangeUI::IsActive());

    auto midi = std::make_shared<testsupport::FakeMidiInBackend>();
    midi->AddPort("Drum Kit:Drum Kit MIDI 1 20:0");
    midi->FailOpen("Busy Pad:Busy Pad MIDI 1 24:0", "in use");
    midi->AddPort("Busy Pad:Busy Pad MIDI 1 24:0");
    auto& manager = w.rig.Runtime().CreateObject("InputRoot").AddComponent<InputManager>();
    manager.AddDevice<Input_Desktop_Midi>(midi);
    w.rig.App().StepFor(0.2);
    // The failed port's dialog goes first.
    w.Key(KeyCodes::Return);
    DeviceMgrUI* mgr = DeviceMgrUI::Instance();
    ASSERT_NE(mgr, nullptr);
    mgr->OnDiscoverDevice(true, "C4:7F:51:02:AA:10", "Aero Kit BLE");
    mgr->Show();
    const auto shot = w.Shot("device_manager");
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(mgr->m_ItemList.size(), 3u);
    EXPECT_GT(Window::Ink(shot), 200000);
}

}  // namespace
