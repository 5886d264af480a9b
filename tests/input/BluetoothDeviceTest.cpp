// The Bluetooth LE MIDI device: scan state and its notices, calls to the platform, the platform's
// device messages to the device screen, and BLE-MIDI packets arriving as note events of device 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DesktopPlatformBridge.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "engine/text/TextFormat.h"
#include "input/Input_Bluetooth.h"
#include "support/InputTestFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Each test starts from the same point: the platform answers the four Bluetooth methods, manager
// and parser are new, the clock stands at 1.0 s and the call trace is empty. Tests act through the
// static Input_Bluetooth calls or through platform messages given to Send, then read three
// records: services.trace for the screens, bridge for calls to the platform, bus for input events.
class BluetoothDeviceTest : public inputtest::InputFixture {
protected:
    BluetoothDeviceTest() {
        Loom::Initialize();  // platform messages reach the main thread through it
        UseEnglish();
        for (const char* method : {"SearchBLE", "StopSearchBLE", "ConnectBLE", "DisconnectBLE"})
            bridge.answers[method] = "";
        // A fresh process: no parser kept from another test.
        RecreateManager(true);
        // The clock moves before the trace is cleared, so whatever the startup frames call is not
        // counted. The tests compare the whole trace, so one leftover entry would fail them.
        AdvanceTo(1.0);
        services.trace.calls.clear();
    }
    // The scan flag and the parser are static and outlive the fixture, so they are reset here for
    // whichever test runs next.
    ~BluetoothDeviceTest() override { Input_Bluetooth::Reset(); }

    // With true, the reset falls between the two managers, so the new one attaches to a fresh
    // parser. With false, the static state stays as it was, as when a device is made again within
    // one process.
    void RecreateManager(bool freshProcess) {
        DestroyManager();
        if (freshProcess) Input_Bluetooth::Reset();
        CreateManager();
    }
    // Matches the start of the line, because the rest of the warning depends on what was wrong
    // with the message.
    bool WarnedAbout(const std::string& prefix) {
        for (const auto& line : app.LogCapture().Lines()) {
            if (line.type == engine::LogType::Warning && line.text.starts_with(prefix)) return true;
        }
        return false;
    }
    // The text goes into the JSON unescaped, so it must hold no quote or backslash. Packet("80")
    // sends {"data":"80"}.
    void Packet(const std::string& hex) { Send("OnBleDeviceSignalParse", R"({"data":")" + hex + R"("})"); }
};

TEST_F(BluetoothDeviceTest, IsAttachedWithTheManager) {
    ASSERT_NE(Input_Bluetooth::m_Instance, nullptr);
    EXPECT_EQ(Input_Bluetooth::m_Instance->m_InputMgr.load(), manager);
    EXPECT_NE(Input_Bluetooth::m_MidiParser, nullptr);
    EXPECT_FALSE(Input_Bluetooth::m_IsScanning);
}

TEST_F(BluetoothDeviceTest, ASearchShowsItsNoticeAndAsksThePlatformOnce) {
    Input_Bluetooth::SearchBLE();
    EXPECT_TRUE(Input_Bluetooth::m_IsScanning);
    EXPECT_EQ(services.trace.calls, (Lines{"RightTips.InsertMsg", "DeviceMgrUI.Reflash"}));
    ASSERT_EQ(services.screens.tips.size(), 1u);
    EXPECT_EQ(services.screens.tips[0].title, Language::Get("BleTitle"));
    EXPECT_EQ(services.screens.tips[0].content, Language::Get("BleStateScanning"));
    // The two comparisons above would also hold if the language table gave empty text on both
    // sides, so the texts are checked for content as well.
    EXPECT_FALSE(services.screens.tips[0].title.empty());
    EXPECT_FALSE(services.screens.tips[0].content.empty());
    EXPECT_EQ(services.screens.tips[0].delayHide, 2);
    EXPECT_EQ(services.screens.tips[0].msgType, 0);
    ASSERT_EQ(bridge.CallsOf("SearchBLE").size(), 1u);
    EXPECT_TRUE(bridge.CallsOf("SearchBLE")[0].args.empty());

    // While it runs, another search does nothing.
    Input_Bluetooth::SearchBLE();
    // Still the two entries of the first search: the second one added neither a notice nor a
    // redraw.
    EXPECT_EQ(services.trace.calls.size(), 2u);
    EXPECT_EQ(bridge.CallsOf("SearchBLE").size(), 1u);
}

TEST_F(BluetoothDeviceTest, StoppingASearchShowsItsNoticeOnlyWhileOneRuns) {
    Input_Bluetooth::StopSearchBLE();
    EXPECT_TRUE(services.trace.calls.empty());
    EXPECT_TRUE(bridge.CallsOf("StopSearchBLE").empty());

    Input_Bluetooth::SearchBLE();
    // Drops the notice and the redraw of the start, so the next check sees what stopping alone
    // does.
    services.trace.calls.clear();
    Input_Bluetooth::StopSearchBLE();
    EXPECT_FALSE(Input_Bluetooth::m_IsScanning);
    // Stopping shows its notice but does not redraw the device screen. The redraw belongs to the
    // platform's OnStopScanning message.
    EXPECT_EQ(services.trace.calls, (Lines{"RightTips.InsertMsg"}));
    EXPECT_EQ(services.screens.tips.back().content, Language::Get("BleStateStopped"));
    EXPECT_FALSE(services.screens.tips.back().content.empty());
    EXPECT_EQ(services.screens.tips.back().delayHide, 2);
    EXPECT_EQ(bridge.CallsOf("StopSearchBLE").size(), 1u);

    // A new search may start.
    Input_Bluetooth::SearchBLE();
    EXPECT_EQ(bridge.CallsOf("SearchBLE").size(), 2u);
}

TEST_F(BluetoothDeviceTest, TheEndOfAScanClearsTheStateAndRedrawsTheScreenEvenWhenIdle) {
    Send("OnStopScanning", "");
    EXPECT_EQ(services.trace.calls, (Lines{"DeviceMgrUI.Reflash"}));

    Input_Bluetooth::SearchBLE();
    services.trace.calls.clear();
    // The text of this message is not read as JSON: an empty one and a plain word have the same
    // effect and leave no other call.
    Send("OnStopScanning", "anything");
    EXPECT_FALSE(Input_Bluetooth::m_IsScanning);
    EXPECT_EQ(services.trace.calls, (Lines{"DeviceMgrUI.Reflash"}));
    // A search is ignored while one runs, so a second call reaching the platform proves that the
    // message really ended the first.
    Input_Bluetooth::SearchBLE();
    EXPECT_EQ(bridge.CallsOf("SearchBLE").size(), 2u);
}

TEST_F(BluetoothDeviceTest, APlatformWithoutBluetoothLeavesNoScanRunning) {
    // This bridge is a local object and stays installed until the last line of the test. The
    // checks between are EXPECTs, which go on after a failure, so the uninstall is still reached
    // before the object dies.
    DesktopPlatformBridge desktop;
    PlatformInterface::Install(&desktop);
    Input_Bluetooth::SearchBLE();
    Input_Bluetooth::ConnectBLE("AA:BB");
    // The flag must not stay set when the platform has no such method, or each later search would
    // be taken for a repeat and ignored.
    EXPECT_FALSE(Input_Bluetooth::m_IsScanning);
    EXPECT_TRUE(services.trace.calls.empty()) << "no scanning notice";
    EXPECT_TRUE(app.LogCapture().Contains("Platform method SearchBLE is not available on this system"));
    EXPECT_TRUE(app.LogCapture().Contains("Platform method ConnectBLE is not available on this system"));
    PlatformInterface::Install(nullptr);
}

TEST_F(BluetoothDeviceTest, TheScanStartsThreeSecondsAfterInit) {
    manager->Init();
    // The two steps stand on either side of the 3 s delay, at 2.9 s and 3.1 s, far enough from it
    // that the frame length does not matter.
    app.StepFor(2.9);
    EXPECT_TRUE(bridge.CallsOf("SearchBLE").empty());
    app.StepFor(0.2);
    EXPECT_EQ(bridge.CallsOf("SearchBLE").size(), 1u);
    EXPECT_TRUE(Input_Bluetooth::m_IsScanning);
}

TEST_F(BluetoothDeviceTest, ConnectAndDisconnectPassTheAddressToThePlatform) {
    Input_Bluetooth::ConnectBLE("AA:BB:CC");
    Input_Bluetooth::DisconnectBLE("AA:BB:CC");
    ASSERT_EQ(bridge.CallsOf("ConnectBLE").size(), 1u);
    EXPECT_EQ(bridge.CallsOf("ConnectBLE")[0].args, Lines{"AA:BB:CC"});
    ASSERT_EQ(bridge.CallsOf("DisconnectBLE").size(), 1u);
    EXPECT_EQ(bridge.CallsOf("DisconnectBLE")[0].args, Lines{"AA:BB:CC"});
}

TEST_F(BluetoothDeviceTest, DeviceMessagesReachTheDeviceScreen) {
    struct Case {
        const char* method;
        const char* text;
        Lines calls;
        const char* logged;  // a warning that must appear, or nullptr
    };
    // How strict the fields are depends on the message. A discovery may lack the name or even the
    // address, which then arrive as empty text, but a name of the wrong type drops it. Connect and
    // disconnect need the address. A failure needs both address and reason, though the reason may
    // be empty.
    const Case cases[] = {
        {"OnBleDiscoverDevice",
         R"({"address":"AA:01","name":"Kit One"})",
         {"DeviceMgrUI.OnDiscoverDevice(true,AA:01,Kit One)"},
         nullptr},
        {"OnBleDiscoverDevice",
         R"({"address":"AA:02"})",
         {"DeviceMgrUI.OnDiscoverDevice(true,AA:02,)"},
         nullptr},
        {"OnBleDiscoverDevice", R"({})", {"DeviceMgrUI.OnDiscoverDevice(true,,)"}, nullptr},
        {"OnBleDiscoverDevice",
         R"({"address":"AA:03","name":5})",
         {},
         "OnBleDiscoverDevice: \"name\" is not text"},
        {"OnBleDeviceConnected", R"({"address":"AA:01"})", {"DeviceMgrUI.OnDeviceConnected(AA:01)"}, nullptr},
        {"OnBleDeviceConnected", R"({"name":"Kit One"})", {}, "OnBleDeviceConnected: missing \"address\""},
        {"OnBleDeviceDisconnect",
         R"({"address":"AA:01"})",
         {"DeviceMgrUI.OnDeviceDisconnect(AA:01)"},
         nullptr},
        {"OnBleDeviceDisconnect", "AA:01", {}, "OnBleDeviceDisconnect: not a JSON object: AA:01"},
        {"OnBleDeviceFailToConnect",
         R"({"address":"AA:01","reason":""})",
         {"DeviceMgrUI.OnDeviceFailToConnect(AA:01,)"},
         nullptr},
        {"OnBleDeviceFailToConnect",
         R"({"address":"AA:01"})",
         {},
         "OnBleDeviceFailToConnect: missing \"reason\""},
        {"OnBleDeviceFailToConnect",
         R"({"reason":"busy"})",
         {},
         "OnBleDeviceFailToConnect: missing \"address\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.text);
        // Trace and log are both emptied for each row, since Contains searches the whole log and
        // could find the warning of an earlier row.
        services.trace.calls.clear();
        app.LogCapture().Clear();
        Send(c.method, c.text);
        // For a dropped message the expected list is empty, so this also shows that the screen was
        // not called at all.
        EXPECT_EQ(services.trace.calls, c.calls);
        if (c.logged) {
            EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Warning, c.logged));
        }
    }
    EXPECT_TRUE(services.screens.dialogs.empty()) << "no dialog without a reason";
}

TEST_F(BluetoothDeviceTest, AFailedConnectionGoesToTheDeviceScreenAlone) {
    // The device screen shows the dialog; one from here as well would make two.
    Send("OnBleDeviceFailToConnect", R"({"address":"AA:01","reason":"Out of range"})");
    // The whole trace is compared, so a message box or a notice added beside the screen call would
    // fail here.
    EXPECT_EQ(services.trace.calls, (Lines{"DeviceMgrUI.OnDeviceFailToConnect(AA:01,Out of range)"}));
    EXPECT_TRUE(services.screens.dialogs.empty());
}

TEST_F(BluetoothDeviceTest, PacketsBecomeNoteEventsOfDeviceOne) {
    struct Case {
        const char* data;
        Lines events;
        const char* why;
    };
    // A packet is a header byte, a timestamp byte, then MIDI. 8080992664 reads as header 80,
    // timestamp 80, note-on 99 for channel 10, note 26 (38) and velocity 64 (100). In the row with
    // two messages, 81 is the next timestamp and not a note-off status: 24 00 then runs on under
    // status 99 as note 36 with velocity 0, which counts as off.
    const Case cases[] = {
        {"8080903C64", {"MidiEvent M1 60 on"}, "note-on 60 (unmapped)"},
        {"8080903C00", {"MidiEvent M1 60 off"}, "velocity 0 is a note-off"},
        {"8080992664",
         {"MidiEvent M1 38 on", "PadEvent M1 SD", "PadEventUI M1 SD"},
         "channel 10 reaches the pad"},
        {"8080902664", {"MidiEvent M1 38 on", "PadEvent M1 SD", "PadEventUI M1 SD"}, "channel 1 alike"},
        {"80809a2a64", {"MidiEvent M1 42 on", "PadEvent M1 HH", "PadEventUI M1 HH"}, "lower-case digits"},
        {"80808226641", {"MidiEvent M1 38 off"}, "an odd last digit is ignored"},
        {"8080992464812400",
         {"MidiEvent M1 36 on", "PadEvent M1 BD", "PadEventUI M1 BD", "MidiEvent M1 36 off"},
         "two messages of one packet in order"},
        {"80", {}, "fewer than two bytes"},
        {"", {}, "no bytes"},
    };
    // Starts at the fixture's clock, so the first row runs at 1.1 s. Rows three and four both hit
    // SD, and without the gap the second hit could be swallowed.
    double t = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AdvanceTo(t += 0.1);  // apart from the repeat gate
        bus.Clear();
        Packet(c.data);
        EXPECT_EQ(bus.Lines(), c.events);
    }
}

TEST_F(BluetoothDeviceTest, ANoteCarriesTheFrameTimeAndNoPad) {
    AdvanceTo(2.5);
    Packet("8080992664");
    ASSERT_FALSE(bus.Entries().empty());
    // The first entry is the raw MidiEvent, published ahead of the pad events, so its pad is not
    // filled in yet.
    const STInputEvent evt = bus.Entries()[0].evt;
    EXPECT_EQ(evt.DeviceID, 1);
    EXPECT_EQ(evt.DeviceType, EInputDevice::MidiIn);
    EXPECT_EQ(evt.Pad, static_cast<EPad>(0));
    // The packet carries status 99. The channel is stripped, which leaves the plain note-on kind.
    EXPECT_EQ(evt.Type, 0x90);
    EXPECT_EQ(evt.Velocity, 100);
    EXPECT_NEAR(evt.TimeStamp_ms, 2500.0, 1e-6);
    EXPECT_FALSE(evt.Alt || evt.Control || evt.Shift);
}

TEST_F(BluetoothDeviceTest, RunningStatusCarriesToTheNextPacketAndSurvivesANewDevice) {
    Packet("8080992664");
    AdvanceTo(1.1);
    bus.Clear();
    // After header 80 and timestamp 81 come just 30 40, note 48 with velocity 64. It becomes a hit
    // because status 99 of the packet before still applies.
    Packet("80813040");  // data only: the kind of the last packet
    EXPECT_EQ(bus.Lines("PadEvent"), (Lines{"PadEvent M1 HT"}));

    RecreateManager(false);  // the parser is kept for the life of the process
    AdvanceTo(1.2);
    bus.Clear();
    Packet("80812664");
    EXPECT_EQ(bus.Lines("PadEvent"), (Lines{"PadEvent M1 SD"}));
}

TEST_F(BluetoothDeviceTest, ABadDataTextIsDroppedBeforeAnyByteReachesTheParser) {
    // In order: digits that are not hex, a space inside the digits, a number in place of text, no
    // data field, and bare digits that are not a JSON object.
    const char* bad[] = {R"({"data":"80809926zz"})", R"({"data":"8080992 64"})", R"({"data":38})", R"({})",
                         "8080992664"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        app.LogCapture().Clear();
        Send("OnBleDeviceSignalParse", text);
        EXPECT_TRUE(bus.Lines().empty());
        EXPECT_TRUE(WarnedAbout("OnBleDeviceSignalParse: "));
    }
    // Had the status byte 99 of the first text been read, this would be a note by running status.
    Packet("80812664");
    // The first bad text begins with a valid 80 80 99 26, so the digits must be checked to the end
    // before the parser gets the first byte.
    EXPECT_TRUE(bus.Lines().empty());
    // The next good packet is handled as usual.
    Packet("8080992664");
    EXPECT_EQ(bus.Lines("PadEvent"), (Lines{"PadEvent M1 SD"}));
}

TEST_F(BluetoothDeviceTest, SystemExclusiveDataAcrossPacketsGivesNoHits) {
    // Leaves note-on 99 as the running status. The data bytes 26 64 28 64 further down would then
    // read as hits on notes 38 and 40 if the parser forgot that it is inside a system exclusive
    // message.
    Packet("8080992664");
    AdvanceTo(1.1);
    bus.Clear();
    Packet("8080F07E7F");
    // Here the header is followed directly by data, without a timestamp: 26 has its top bit clear.
    // F7 in the next packet ends the message.
    Packet("8026642864");  // continuation: data bytes only
    Packet("8081F7");
    EXPECT_TRUE(bus.Lines().empty());
}

}  // namespace
