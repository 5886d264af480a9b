// The first-use device choice (presets by key, pad and click, and the start-up's wait for it) and
// the device manager driven by the real devices: desktop MIDI-in ports from the fake MIDI system
// (connected, failed, unplugged, greyed while open) and Bluetooth LE kits reported by the platform
// (one connect per kit, no reconnect after the player's disconnect, one dialog for a failure).
#include <gtest/gtest.h>

#include <variant>

#include "core/AppServices.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "input/InputManager.h"
#include "program/CanvasScreens.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/settings/DeviceChangeUI.h"
#include "ui/settings/DeviceMgrItem.h"
#include "ui/settings/DeviceMgrUI.h"
#include "ui/settings/SettingsWorld.h"

namespace {

using engine::KeyCodes;
using settingstest::SettingsWorld;
using testsupport::ScreenWorld;

// The five LocalConfig values that a choice on the device screen sets, gathered so that one
// comparison checks them together. The defaulted equality compares each member, so a preset
// applied only in part fails the test.
struct Preset {
    int laneNumber;
    bool b3D, bMute, bTouch;
    int midiOffset;
    bool operator==(const Preset&) const = default;
};
// Reads the live settings in the member order of Preset; the braces fill the struct by position,
// so a member added or moved there must be matched here.
Preset Current() {
    return {LocalConfig::laneNumber, LocalConfig::b3D, LocalConfig::bMute, LocalConfig::bTouch,
            LocalConfig::midiOffset};
}
// The first and third presets differ only in the lane number, 8 against 5, so that value alone
// tells which of the two was confirmed.
const Preset kButton1{8, false, true, false, 140};
const Preset kButton2{5, true, false, true, 0};
const Preset kButton3{5, false, true, false, 140};

// The three inputs each hold one int, so each has its own type: the variant can then tell a key
// code from a note or a button number.
struct KeyIn {
    int code;
};
struct NoteIn {
    int note;  // of kit 1
};
// The number is the one in the button's object name, counted from 1: ClickIn{3} clicks
// "BG/Button3".
struct ClickIn {
    int button;
};
using Input = std::variant<KeyIn, NoteIn, ClickIn>;

// Plays each list of inputs into a newly opened choice and compares the settings left behind. The
// first key, pad or click raises a button and a second confirms it, except for Escape, which needs
// no second input.
TEST(DeviceChange, PresetsAreRaisedThenConfirmed) {
    struct Case {
        std::vector<Input> inputs;
        std::optional<Preset> preset;  // none: still open
        const char* why;
    };
    // Left raises the third button when nothing was raised before, but after a click on the third
    // it confirms that one instead of moving on to the second.
    const Case cases[] = {
        {{KeyIn{KeyCodes::Return}, KeyIn{KeyCodes::Return}},
         kButton1,
         "Return raises, Return again confirms"},
        {{KeyIn{KeyCodes::RightArrow}, KeyIn{KeyCodes::Return}}, kButton2, "Right raises the second"},
        {{KeyIn{KeyCodes::LeftArrow}, KeyIn{KeyCodes::JoystickButton0}}, kButton3, "Left wraps to the third"},
        {{ClickIn{3}, KeyIn{KeyCodes::LeftArrow}}, kButton3, "the move presses the button already raised"},
        {{ClickIn{2}, ClickIn{2}}, kButton2, "two clicks"},
        {{KeyIn{KeyCodes::Escape}}, kButton1, "Escape takes the first preset"},
        {{NoteIn{48}, NoteIn{38}}, kButton3, "the high tom moves left and the snare confirms"},
        {{KeyIn{KeyCodes::Return}}, std::nullopt, "one press only raises"},
        {{KeyIn{'s'}, KeyIn{'s'}}, std::nullopt, "a key mapped to the snare is no pad of a kit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case needs its own world: the last two expect no stored "DeviceChange" key,
        // although earlier cases have stored one.
        SettingsWorld world;
        // Five lanes: with three the kit's pads fold onto three.
        const Preset before{5, true, false, true, 77};
        LocalConfig::laneNumber = before.laneNumber;
        LocalConfig::b3D = before.b3D;
        LocalConfig::bMute = before.bMute;
        LocalConfig::bTouch = before.bTouch;
        // No preset has an offset of 77, so untouched settings can't be mistaken for a preset that
        // was applied.
        LocalConfig::midiOffset = before.midiOffset;
        DeviceChangeUI* choice = DeviceChangeUI::Instance();
        choice->Show();
        world.app.Step();
        for (const auto& in : c.inputs) {
            // An input holds exactly one of the three types, so just one of these lookups gives a
            // pointer and one action runs per input.
            if (const auto* k = std::get_if<KeyIn>(&in)) world.Key(k->code);
            if (const auto* n = std::get_if<NoteIn>(&in)) world.Hit(1, n->note);
            if (const auto* b = std::get_if<ClickIn>(&in))
                world.app.World().Click(*choice->gameObject().Find("BG/Button" + std::to_string(b->button)));
        }
        auto& prefs = world.app.Runtime().Prefs();
        if (c.preset) {
            EXPECT_EQ(Current(), *c.preset);
            EXPECT_FALSE(DeviceChangeUI::IsActive());
            EXPECT_EQ(prefs.GetInt("DeviceChange", 0), 1);
        } else {
            // Raising a button must not write any setting; the values change only with the
            // confirming press.
            EXPECT_EQ(Current(), before);
            EXPECT_TRUE(DeviceChangeUI::IsActive());
            EXPECT_FALSE(prefs.HasKey("DeviceChange"));
        }
    }
}

// The flag is set only once the awaited check has ended, so it shows whether the start-up is still
// waiting. It is held by reference across the wait and must outlive the coroutine's run.
engine::Task RunDeviceSelect(bool& done) {
    co_await Common::CheckDeviceSelect();
    done = true;
}

TEST(DeviceChange, TheStartUpShowsItOnceAndWaitsForIt) {
    SettingsWorld world;
    bool done = false;
    // A bare component is enough to run the coroutine, which then advances as the app is stepped.
    auto& runner = world.app.Runtime().CreateObject("StartUp").AddComponent<engine::Component>();
    runner.StartCoroutine(RunDeviceSelect(done));
    world.app.StepFor(2);
    ASSERT_TRUE(DeviceChangeUI::IsActive());
    EXPECT_EQ(ScreenWorld::Stack().front(), "DeviceChangeUI");
    EXPECT_FALSE(done);
    // The first Return raises the first preset and the second confirms it, which lets the waiting
    // coroutine go on.
    world.Key(KeyCodes::Return);
    world.Key(KeyCodes::Return);
    world.app.StepFor(1);
    EXPECT_TRUE(done);

    // The second run is in the same world, so it meets the choice stored by the first and must end
    // without opening the screen.
    bool again = false;
    runner.StartCoroutine(RunDeviceSelect(again));
    world.app.StepFor(1);
    EXPECT_TRUE(again);
    EXPECT_FALSE(DeviceChangeUI::IsActive()) << "asked once";
}

TEST(DeviceChange, ASongPlayedDirectlyLeavesTheChoiceForALaterStart) {
    SettingsWorld world;
    program::CanvasScreens direct(nullptr, /*askDeviceChoice=*/false);
    AppServices::Install(static_cast<IScreenServices*>(&direct));
    const Preset before = Current();
    bool done = false;
    auto& runner = world.app.Runtime().CreateObject("StartUp").AddComponent<engine::Component>();
    runner.StartCoroutine(RunDeviceSelect(done));
    world.app.StepFor(1);
    EXPECT_TRUE(done);
    EXPECT_FALSE(DeviceChangeUI::IsActive());
    // The pads and keys go to the song, not to a preset.
    world.Key(KeyCodes::Return);
    world.Key(KeyCodes::Return);
    EXPECT_EQ(Current(), before);
    EXPECT_FALSE(world.app.Runtime().Prefs().HasKey("DeviceChange")) << "nothing chosen, nothing stored";
    // Locals are destroyed in reverse order, so direct goes before world. The world's own screens
    // are put back while direct still exists.
    AppServices::Install(static_cast<IScreenServices*>(&world.screens));
}

// Shared set-up for the device manager tests: a world with its fake devices, the manager, and
// every connected count reported since the callback was set.
struct Devices {
    Devices() {
        MessageBox::EnableShow();
        DeviceMgrUI::reflashDeviceNum = [this](int n) { counts.push_back(n); };
        mgr = DeviceMgrUI::Instance();
    }
    // The callback is static and captures this fixture, so it is cleared before counts and the
    // other members are destroyed.
    ~Devices() { DeviceMgrUI::reflashDeviceNum = nullptr; }
    DeviceMgrItem& Row(const std::string& address) {
        DeviceMgrItem* item = mgr->Find(address);
        EXPECT_NE(item, nullptr) << address;
        return *item;
    }
    std::string Title(DeviceMgrItem& item) {
        return item.gameObject().Find("Title")->GetComponent<engine::Text>()->text();
    }
    // Steps 0.05 s past the check interval, so that at least one check of the ports falls within
    // the call.
    void Poll() { world.app.StepFor(Input_Desktop_Midi::kCheckInterval_s + 0.05); }
    // Counts the ConnectBLE calls whose whole argument list is this one address; each comparison
    // adds 0 or 1.
    int Connects(const std::string& address) {
        int n = 0;
        for (const auto& call : world.bridge.CallsOf("ConnectBLE")) n += call.args == std::vector{address};
        return n;
    }

    SettingsWorld world;
    DeviceMgrUI* mgr = nullptr;
    std::vector<int> counts;
};

TEST(DeviceManager, ListsTheDesktopPortsAsTheyComeFailAndGo) {
    Devices d;
    ASSERT_NE(d.mgr, nullptr);
    EXPECT_FALSE(d.mgr->gameObject().activeSelf()) << "made hidden by the first report";
    ASSERT_EQ(d.mgr->m_ItemList.size(), 2u);
    DeviceMgrItem& a = d.Row("MidiIn 1");
    // Row objects are named from 0 while the port addresses count from 1, so "MidiIn 1" is the
    // object "0".
    EXPECT_EQ(a.gameObject().name(), "0");
    EXPECT_EQ(d.Row("MidiIn 2").gameObject().name(), "1");
    EXPECT_EQ(d.Title(a), a.m_MidiDeviceName + " (" + Language::Get("ButtonConnected") + ")");
    EXPECT_FALSE(a.m_Button->gameObject().activeSelf()) << "a port has no connect button";
    EXPECT_EQ(d.mgr->GetConnectedCount(), 2);
    EXPECT_EQ(InputManager::m_DeviceName, d.Row("MidiIn 2").m_MidiDeviceName);

    const std::string kitC = "Kit C:Kit C MIDI 1 28:0";
    // The failure is set before the port appears, because the next poll already tries to open it.
    d.world.midi->FailOpen(kitC, "device busy");
    d.world.midi->AddPort(kitC);
    d.Poll();
    DeviceMgrItem& c = d.Row("MidiIn 3");
    EXPECT_EQ(d.Title(c), c.m_MidiDeviceName + " (" + Language::Get("DeviceFailed") + ")");
    EXPECT_EQ(ScreenWorld::Stack().front(), "MessageBox") << "the port's failure dialog";
    EXPECT_EQ(MessageBox::m_MessageList.front().title, Language::Get("MidiInitErrTitle"));

    d.world.midi->RemovePort(settingstest::kKitB);
    d.Poll();
    DeviceMgrItem& b = d.Row("MidiIn 2");
    EXPECT_FALSE(b.m_IsConnected);
    EXPECT_EQ(d.Title(b), b.m_MidiDeviceName + " (" + Language::Get("ButtonDisconnected") + ")");
    // Two ports were connected, the third failed to open and never counted, and the second is now
    // unplugged, which leaves 1.
    EXPECT_EQ(d.counts.back(), 1);
}

TEST(DeviceManager, UnseenRowsGreyOnlyWhileTheScreenIsOpen) {
    Devices d;
    d.world.midi->RemovePort(settingstest::kKitB);
    d.Poll();
    // Eight seconds is well over the 5 s after which an unseen row greys, so only the closed
    // screen can be holding it back.
    d.world.app.StepFor(8);
    DeviceMgrItem& b = d.Row("MidiIn 2");
    EXPECT_TRUE(b.m_IsDiscoved) << "closed: nothing greys";
    d.mgr->Show();
    d.world.app.Step(0.03);
    EXPECT_FALSE(b.m_IsDiscoved) << "at the first fixed step after opening";
    EXPECT_TRUE(d.Row("MidiIn 1").m_IsDiscoved) << "a connected row never greys";
    // The flag changes at once, but the colour is compared only after it has had 1.1 s to arrive.
    d.world.app.StepFor(1.1);
    EXPECT_EQ(b.m_BG->color.r, b.m_DisableColor.r);

    // The same port coming back must revive its old row, which is why the reference b is still
    // used below.
    d.world.midi->AddPort(settingstest::kKitB);
    d.Poll();
    EXPECT_TRUE(b.m_IsDiscoved) << "reported again";
    // Unplugged at the next poll: the row greys 5 s after its last report.
    d.world.midi->RemovePort(settingstest::kKitB);
    d.Poll();
    // A connected row never greys, so the timing below means nothing unless the unplugging has
    // been noticed.
    ASSERT_FALSE(b.m_IsConnected);
    // The wait is measured from the row's own last report, not from the poll. The loop stops just
    // past 4.9 s and the further 0.2 s ends past 5.1 s, so the two checks stand on either side of
    // the limit.
    auto& rt = d.world.app.Runtime();
    while (rt.RealtimeSinceStartup() < b.m_ScanTimer + 4.9) d.world.app.Step(0.02);
    EXPECT_TRUE(b.m_IsDiscoved) << "5 s not yet over";
    d.world.app.StepFor(0.2);
    EXPECT_FALSE(b.m_IsDiscoved);
}

TEST(DeviceManager, BluetoothKitsConnectOnceAndStayDisconnectedWhenThePlayerSaysSo) {
    Devices d;
    const std::string found = R"({"address":"AA:01","name":"Aero Kit"})";
    d.world.Platform("OnBleDiscoverDevice", found);
    d.world.Platform("OnBleDiscoverDevice", found);
    EXPECT_EQ(d.Connects("AA:01"), 1) << "the second report finds the row connected";
    DeviceMgrItem& kit = d.Row("AA:01");
    EXPECT_TRUE(kit.m_Button->gameObject().activeSelf());

    d.world.Platform("OnBleDeviceConnected", R"({"address":"AA:01"})");
    EXPECT_EQ(InputManager::m_DeviceName, "Aero Kit");
    // The two desktop ports and the Bluetooth kit make 3.
    EXPECT_EQ(d.counts.back(), 3);
    d.mgr->Show();
    d.world.app.Step();
    d.world.app.World().Click(kit.m_Button->gameObject());
    EXPECT_EQ(d.world.bridge.CallsOf("DisconnectBLE").size(), 1u);
    // The click only sends the request; the row changes when the platform reports the disconnect,
    // which the test plays here.
    d.world.Platform("OnBleDeviceDisconnect", R"({"address":"AA:01"})");
    EXPECT_FALSE(kit.m_IsConnected);
    d.world.Platform("OnBleDiscoverDevice", found);
    EXPECT_EQ(d.Connects("AA:01"), 1) << "no reconnect after the player's disconnect";
    d.world.app.World().Click(kit.m_Button->gameObject());
    EXPECT_EQ(d.Connects("AA:01"), 2) << "the button still connects";
}

TEST(DeviceManager, AFailedConnectionShowsOneDialogWhenItHasAReason) {
    Devices d;
    // The name and the later reason both contain "{0}", so text from outside that was used as a
    // format string would come out changed.
    d.world.Platform("OnBleDiscoverDevice", R"({"address":"AA:02","name":"Kit {0}"})");
    d.world.Platform("OnBleDeviceFailToConnect", R"({"address":"AA:02","reason":""})");
    EXPECT_TRUE(MessageBox::m_MessageList.empty()) << "no reason, no dialog";
    EXPECT_FALSE(d.Row("AA:02").m_IsConnected);
    // A failed attempt leaves automatic connection on, unlike a disconnect asked for by the
    // player.
    EXPECT_TRUE(d.Row("AA:02").m_IsAutoConnect) << "the next report tries again";

    d.world.Platform("OnBleDeviceFailToConnect", R"({"address":"AA:02","reason":"Out of {0} range"})");
    ASSERT_EQ(MessageBox::m_MessageList.size(), 1u);
    const MsgData& box = MessageBox::m_MessageList.front();
    EXPECT_EQ(box.title, Language::Get("BleFailedTitle"));
    EXPECT_NE(box.des.find("Out of {0} range"), std::string::npos) << "the reason is no format";
    EXPECT_EQ(box.type, MessageBoxType::Done);

    d.world.Platform("OnBleDeviceFailToConnect", R"({"address":"ZZ:99","reason":""})");
    EXPECT_EQ(d.counts.back(), 2) << "an unknown address changes no row, the count still follows";
}

TEST(DeviceManager, OutsideNamesArePlainShortText) {
    const std::string longName(100, 'x');
    EXPECT_EQ(DeviceMgrItem::PlainText(longName).size(), DeviceMgrItem::kMaxShownLength);
    // The hex escape ends at the O, which is no hex digit, so the input holds a line feed and a
    // byte of value 1. Both are dropped with no space put in their place.
    EXPECT_EQ(DeviceMgrItem::PlainText("Kit\n\x01One"), "KitOne");
    // The character takes three bytes in UTF-8, making 66 in all. Cutting inside it would leave a
    // broken sequence, so the whole character goes and 63 bytes remain.
    const std::string chinese = std::string(63, 'a') + "鼓";  // the character would cross the cut
    EXPECT_EQ(DeviceMgrItem::PlainText(chinese), std::string(63, 'a'));
}

}  // namespace
