// The settings screens in a real window, kept as pictures under screenshots/: each tab of the
// settings screen (opened and closed as the home screen does, the files then changed on disk),
// the general tab's lowest dropdowns opened, the latency test running with a hit's mark, the
// first-use device choice and the device manager with a fake kit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "core/KeyConfig.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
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
#include "ui/settings/GeneralSettingUI.h"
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

// An object's rectangle in picture pixels (top row 0): x0, y0, x1, y1.
struct PixelBox {
    int x0, y0, x1, y1;
};
PixelBox BoxOf(const engine::GameObject& o, int pictureHeight) {
    glm::vec3 c[4];
    o.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    return {static_cast<int>(c[0].x), pictureHeight - static_cast<int>(c[1].y), static_cast<int>(c[2].x),
            pictureHeight - static_cast<int>(c[0].y)};
}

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

TEST(SettingsWindow, TheLowestDropdownsShowEveryItemInsideThePicture) {
    Window w;
    ASSERT_TRUE(w.rig.ok()) << w.rig.error();
    SystemSettingUI* host = SystemSettingUI::Instance();
    host->Show();
    host->SwitchGeneralPanel();
    GeneralSettingUI* general = GeneralSettingUI::Instance();
    ASSERT_NE(general, nullptr);
    const int difficulty = LocalConfig::gameDifficulty, devices = LocalConfig::deviceNumber;
    struct Case {
        engine::Dropdown* dropdown;
        const char* shot;
    };
    const Case cases[] = {{general->m_GameDifficulty, "settings_general_power_bar_open"},
                          {general->m_DeviceNumber, "settings_general_players_open"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        ASSERT_NE(c.dropdown, nullptr);
        c.dropdown->SetValueWithoutNotify(0);
        w.rig.App().StepFor(0.3);
        w.world->Layout();
        w.world->Click(c.dropdown->gameObject());
        ASSERT_TRUE(c.dropdown->IsExpanded());
        const auto shot = w.Shot(c.shot);
        ASSERT_TRUE(shot.ok());
        engine::GameObject* content = c.dropdown->List()->Find("Content");
        ASSERT_NE(content, nullptr);
        std::vector<engine::GameObject*> items;
        for (engine::GameObject* item : content->children()) {
            if (item->activeSelf() && !item->IsDestroyed()) items.push_back(item);
        }
        ASSERT_EQ(items.size(), 3u);
        for (engine::GameObject* item : items) {
            SCOPED_TRACE(item->name());
            const PixelBox b = BoxOf(*item, shot.height);
            EXPECT_GE(b.x0, 0);
            EXPECT_GE(b.y0, 0);
            EXPECT_LE(b.x1, shot.width);
            EXPECT_LE(b.y1, shot.height) << "the item stands inside the picture";
            // Its label is drawn: pixels of the text against the item's own colour.
            const testsupport::Rgb ground = PixelAt(shot, b.x0 + 4, (b.y0 + b.y1) / 2);
            EXPECT_GT(CountDiffering(shot, b.x0 + 8, b.y0 + 4, b.x1 - 8, b.y1 - 4, ground, 60), 30);
        }
        // The last item by the mouse.
        w.world->Layout();
        w.world->Click(*items.back());
        EXPECT_FALSE(c.dropdown->IsExpanded());
        EXPECT_EQ(c.dropdown->value(), 2);
    }
    w.Key(KeyCodes::Escape);
    LocalConfig::gameDifficulty = difficulty;
    LocalConfig::deviceNumber = devices;
}

TEST(SettingsWindow, TheLatencyTestRunsWithItsLineAndAHitsMark) {
    Window w;
    ASSERT_TRUE(w.rig.ok()) << w.rig.error();
    SystemSettingUI* host = SystemSettingUI::Instance();
    LocalConfig::midiOffset = 0;
    host->Show();
    host->SwitchGeneralPanel();
    w.rig.App().StepFor(0.3);
    w.world->Click(*host->gameObject().Find("BG/Top/3"));
    DelayTestUI* delay = DelayTestUI::Instance();
    ASSERT_NE(delay, nullptr);
    ASSERT_TRUE(delay->gameObject().activeInHierarchy());
    delay->StartTest();
    const double start = w.rig.Runtime().Loop().FrameTime();
    // A kit's hit a quarter beat after the bar's second click, then a picture while the line goes on.
    while (w.rig.Runtime().Loop().FrameTime() - start < 2.25) w.rig.App().Step(0.02);
    testsupport::ScreenWorld::Pad(EPad::SD);
    w.rig.App().Step(0.02);
    while (w.rig.Runtime().Loop().FrameTime() - start < 2.6) w.rig.App().Step(0.02);
    const auto shot = w.rig.Frame("settings_latency_running");
    ASSERT_TRUE(shot.ok());
    engine::GameObject& strip = *delay->m_MoveLine->parent();
    const PixelBox s = BoxOf(strip, shot.height);
    const PixelBox line = BoxOf(*delay->m_MoveLine, shot.height);
    const PixelBox mark = BoxOf(delay->m_MoveLineShadow->gameObject(), shot.height);
    const int y = (s.y0 + s.y1) / 2;
    const int middle = (s.x0 + s.x1) / 2;
    // The line has gone right of the middle (about 60 units at 2.6 s); the mark is on its way back
    // to the middle, dark on the strip.
    EXPECT_GT(line.x0, middle + 20);
    EXPECT_LT(line.x1, s.x1);
    const testsupport::Rgb lineColour = PixelAt(shot, (line.x0 + line.x1) / 2, y);
    EXPECT_GT(lineColour.g, 150) << "the line is drawn where it stands";
    EXPECT_GT(mark.x0, middle - 2);
    EXPECT_LT(mark.x1, line.x0) << "the mark stays behind the line";
    // The strip between its first two beat marks.
    const testsupport::Rgb stripColour = PixelAt(shot, s.x0 + (s.x1 - s.x0) / 4, y);
    const testsupport::Rgb markColour = PixelAt(shot, (mark.x0 + mark.x1) / 2, y);
    EXPECT_LT(markColour.r + markColour.g + markColour.b, stripColour.r + stripColour.g + stripColour.b - 60)
        << "the mark darkens the strip";
    w.Key(KeyCodes::Escape);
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
