// The Android USB MIDI path: note messages to the input manager and hot-plug messages to the USB
// device, delivered as the platform delivers them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Language.h"
#include "core/Loom.h"
#include "support/InputTestFixture.h"

namespace {

using Lines = std::vector<std::string>;

// The tests send text messages as the platform would and check two results: note messages end up
// as bus events, hot-plug messages as calls in the services trace. The constructor attaches the
// USB device and then empties that trace, so each test starts from a known state.
class InputMobileUsbTest : public inputtest::InputFixture {
protected:
    InputMobileUsbTest() {
        Loom::Initialize();  // platform messages reach the main thread through it
        auto& language = UseEnglish();
        language.EnglishDictionary["DeviceConnectedTitle"] = "Connected";
        // The device name replaces {0}, so TD-17 gives "TD-17 is ready".
        language.EnglishDictionary["DeviceConnectedDesc"] = "{0} is ready";
        language.EnglishDictionary["DeviceDisconnectedTitle"] = "Disconnected";
        language.EnglishDictionary["DeviceDisconnectedDesc"] = "{0} is gone";
        // Init attaches the USB device, which the hot-plug messages need as their receiver.
        manager->Init();
        // A pad's repeat gate starts at 0 and drops hits up to 15 ms, so a note sent at time 0
        // would raise no PadEvent. One second is well past that and gives the 1000.0 ms stamp
        // checked below.
        AdvanceTo(1.0);
        // Calls left over from the set-up would shift the positions that the tests compare.
        services.trace.calls.clear();
    }
};

TEST_F(InputMobileUsbTest, ANoteMessageIsAnEventOfMidiDeviceOne) {
    Send("DeviceSignal", "38,100,NoteOn");
    ASSERT_EQ(bus.Lines(), (Lines{"MidiEvent M1 38 on", "PadEvent M1 SD", "PadEventUI M1 SD"}));
    const STInputEvent evt = bus.Entries()[0].evt;
    EXPECT_EQ(evt.Velocity, 100);
    // HH is the device's own pad on the raw event; the mapping turns note 38 into SD only for the
    // pad events.
    EXPECT_EQ(evt.Pad, EPad::HH);
    EXPECT_NEAR(evt.TimeStamp_ms, 1000.0, 1e-6);
}

TEST_F(InputMobileUsbTest, ReadsNoteVelocityAndTypeAndDropsMalformedMessages) {
    struct Case {
        const char* text;
        const char* line;  // nullptr: dropped and logged
        int velocity;
        const char* why;
    };
    // A type other than exactly "NoteOn" is not dropped but read as a note-off, while a bad number
    // or a missing field drops the whole message.
    const Case cases[] = {
        {"38,100,NoteOn", "MidiEvent M1 38 on", 100, "a note-on"},
        {"38,0,NoteOff", "MidiEvent M1 38 off", 0, "a note-off"},
        {"38,100,noteon", "MidiEvent M1 38 off", 100, "the type is compared exactly"},
        {"38,100, NoteOn", "MidiEvent M1 38 off", 100, "blanks around the type count"},
        {"38,100,NoteOn,5", "MidiEvent M1 38 on", 100, "a fourth field changes nothing"},
        {" +38 ,\t100 ,NoteOn", "MidiEvent M1 38 on", 100, "a sign and blanks around the numbers"},
        {"38,100", nullptr, 0, "fewer than three fields"},
        {"", nullptr, 0, "an empty message"},
        {"x,100,NoteOn", nullptr, 0, "a note that is no number"},
        {"38,1e2,NoteOn", nullptr, 0, "a velocity that is no decimal integer"},
        {"38,+-1,NoteOn", nullptr, 0, "two signs"},
        {"128,100,NoteOn", nullptr, 0, "a note above 127"},
        {"38,-1,NoteOn", nullptr, 0, "a velocity below 0"},
        {"99999999999,100,NoteOn", nullptr, 0, "a number too large for an int"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        bus.Clear();
        // Without this, a warning from an earlier row could satisfy the check of a later one.
        app.LogCapture().Clear();
        Send("DeviceSignal", c.text);
        // MidiEvent is raised before the pad is looked up, so the repeat gate of SD can't hide the
        // many rows that use note 38.
        const auto lines = bus.Lines("MidiEvent");
        if (c.line) {
            ASSERT_EQ(lines, (Lines{c.line}));
            EXPECT_EQ(bus.Entries()[0].evt.Velocity, c.velocity);
        } else {
            EXPECT_TRUE(lines.empty());
            // The warning quotes the message unchanged, so for the empty message nothing follows
            // the colon and blank.
            EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Warning,
                                                  std::string("USB MIDI message dropped: ") + c.text));
        }
    }
    // The next good message is handled as usual.
    bus.Clear();
    // Note 36 belongs to BD, whose gate the rows above have not moved, so the hit can't be dropped
    // as a repeat of theirs.
    Send("DeviceSignal", "36,90,NoteOn");
    EXPECT_EQ(bus.Lines("PadEvent"), (Lines{"PadEvent M1 BD"}));
}

TEST_F(InputMobileUsbTest, AConnectedDeviceIsAddedConnectedAndAnnounced) {
    Send("DeviceWasConnected", R"({"address":"usb-7","name":"TD-17"})");
    // The order matters: the device is added to the list first, then marked as connected, and the
    // tip comes last.
    EXPECT_EQ(services.trace.calls, (Lines{"DeviceMgrUI.OnDiscoverDevice(false,usb-7,TD-17)",
                                           "DeviceMgrUI.OnDeviceConnected(usb-7)", "RightTips.InsertMsg"}));
    ASSERT_EQ(services.screens.tips.size(), 1u);
    EXPECT_EQ(services.screens.tips[0].title, "Connected");
    EXPECT_EQ(services.screens.tips[0].content, "TD-17 is ready");
    EXPECT_EQ(services.screens.tips[0].delayHide, 3);
    EXPECT_EQ(services.screens.tips[0].msgType, 0);

    Send("DeviceWasDisconnected", R"({"address":"usb-7","name":"TD-17"})");
    // Three calls from connecting plus two from disconnecting make five: index 3 is the list
    // update and index 4 the tip.
    EXPECT_EQ(services.trace.calls.size(), 5u);
    EXPECT_EQ(services.trace.calls[3], "DeviceMgrUI.OnDeviceDisconnect(usb-7)");
    EXPECT_EQ(services.screens.tips[1].title, "Disconnected");
    EXPECT_EQ(services.screens.tips[1].content, "TD-17 is gone");
}

TEST_F(InputMobileUsbTest, AHotPlugMessageWithoutBothMembersOrNotJsonChangesNothing) {
    struct Case {
        const char* method;
        const char* text;
        bool logged;
    };
    // A JSON object that lacks a text member is ignored silently, and the number 7 as a name
    // counts as lacking. Text that is no object is logged, even when it is valid JSON like the
    // array in the last row.
    const Case cases[] = {
        {"DeviceWasConnected", R"({"address":"usb-7"})", false},
        {"DeviceWasConnected", R"({"name":"TD-17"})", false},
        {"DeviceWasConnected", R"({"address":"usb-7","name":7})", false},
        {"DeviceWasDisconnected", R"({"address":"usb-7"})", false},
        {"DeviceWasConnected", "usb-7|TD-17", true},
        {"DeviceWasDisconnected", R"(["usb-7","TD-17"])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        app.LogCapture().Clear();
        Send(c.method, c.text);
        EXPECT_TRUE(services.trace.calls.empty());
        // The quiet rows are checked too: there the warning must be absent.
        EXPECT_EQ(app.LogCapture().Contains(engine::LogType::Warning,
                                            std::string(c.method) + ": not a JSON object: " + c.text),
                  c.logged);
    }
}

}  // namespace
