// The desktop MIDI-in device on a scripted MIDI system: ports polled every 2 s with the smallest
// free id, hot-plug notices, skipped ports, note decoding on the MIDI thread, open and listing
// failures, and the closing at quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/Language.h"
#include "input/Input_Desktop_Midi.h"
#include "input/RtMidiInBackend.h"
#include "support/FakeMidiInBackend.h"
#include "support/InputTestFixture.h"

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using IdList = std::vector<std::pair<std::string, int>>;

// The names end in a space and a number pair such as 20:0, which the device leaves out of the
// product name it shows.
const std::string kKitA = "Kit A:Kit A MIDI 1 20:0";
const std::string kKitB = "Kit B:Kit B MIDI 1 24:0";
const std::string kKitC = "Kit C:Kit C MIDI 1 28:0";
const std::string kKitD = "Kit D:Kit D MIDI 1 32:0";
const std::string kKitE = "Kit E:Kit E MIDI 1 36:0";

// Cuts at the last space: "Kit A:Kit A MIDI 1 20:0" becomes "Kit A:Kit A MIDI 1". A name without a
// space would stay whole.
std::string Product(const std::string& port) { return port.substr(0, port.rfind(' ')); }
// Builds the trace text expected for a new row. The leading false tells these ports from Bluetooth
// devices, whose discovery passes true.
std::string Discover(int id, const std::string& port) {
    return "DeviceMgrUI.OnDiscoverDevice(false,MidiIn " + std::to_string(id) + "," + Product(port) + ")";
}
std::string Connected(int id) { return "DeviceMgrUI.OnDeviceConnected(MidiIn " + std::to_string(id) + ")"; }
std::string Disconnect(int id) { return "DeviceMgrUI.OnDeviceDisconnect(MidiIn " + std::to_string(id) + ")"; }

// Pushes from a thread of its own, as the MIDI system calls back.
bool PushFromMidiThread(testsupport::FakeMidiInBackend& midi, const std::string& port, const Bytes& message) {
    // A plain bool is enough, because join() puts the write before the read. When this returns,
    // the push has ended and its events can be checked. False means that the port took no message.
    bool delivered = false;
    std::thread([&] { delivered = midi.Push(port, message); }).join();
    return delivered;
}

class DesktopMidiTest : public inputtest::InputFixture {
protected:
    DesktopMidiTest() {
        UseEnglish();
        AdvanceTo(1.0);  // the frame loop runs
        // Added after the clock has moved, so the device has not polled yet when a test body
        // begins. The test can set up its ports first and let its own first step find them.
        device = &manager->AddDevice<Input_Desktop_Midi>(midi);
    }

    // Frames over the next poll; the application clock follows.
    void Poll() {
        // The extra 0.05 s makes sure that a poll falls within the span even though frames do not
        // land exactly on the interval.
        AdvanceTo(app.Clock().RealtimeSinceStartup() + Input_Desktop_Midi::kCheckInterval_s + 0.05);
    }

    // Keeps the order of the device list, which is the order of arrival and not of the ids.
    IdList Ids() const {
        IdList ids;
        for (const auto& d : device->DeviceList()) ids.emplace_back(d.ProductName, d.DeviceID);
        return ids;
    }
    // Compares the whole line, and each match adds 1, so a test can tell a message logged once
    // from one repeated at each poll.
    int LogCount(const std::string& text) {
        int n = 0;
        for (const auto& line : app.LogCapture().Lines()) n += line.text == text;
        return n;
    }
    Lines& Calls() { return services.trace.calls; }

    // Built before the constructor body hands it to the device. The fixture keeps its own share,
    // so ports can be scripted and handles counted even after the device is disposed.
    std::shared_ptr<testsupport::FakeMidiInBackend> midi = std::make_shared<testsupport::FakeMidiInBackend>();
    Input_Desktop_Midi* device = nullptr;
};

TEST_F(DesktopMidiTest, PortsComeAndGoWithTheSmallestFreeId) {
    midi->AddPort(kKitA);
    midi->AddPort(kKitB);
    app.Step(0.03);  // the first poll is at the first fixed step
    EXPECT_EQ(Ids(), (IdList{{Product(kKitA), 1}, {Product(kKitB), 2}}));
    // Each port is handled to the end, with row, notice and connected state, before the next one
    // begins.
    EXPECT_EQ(Calls(), (Lines{Discover(1, kKitA), "RightTips.InsertMsg", Connected(1), Discover(2, kKitB),
                              "RightTips.InsertMsg", Connected(2)}));
    ASSERT_EQ(services.screens.tips.size(), 2u);
    EXPECT_EQ(services.screens.tips[0].title, "Device connected");
    EXPECT_EQ(services.screens.tips[0].content, Product(kKitA) + " is connected");
    EXPECT_EQ(services.screens.tips[0].delayHide, 3);
    EXPECT_TRUE(app.LogCapture().Contains("MIDI device number ：2"));
    EXPECT_TRUE(app.LogCapture().Contains(Product(kKitB) + " is connected"));

    // The next poll is 2 s later, not sooner.
    Calls().clear();
    midi->RemovePort(kKitB);
    // 1.8 s after the first poll is still inside the 2 s interval, so the missing port must go
    // unnoticed until Poll() moves on.
    AdvanceTo(app.Clock().RealtimeSinceStartup() + 1.8);
    EXPECT_TRUE(Calls().empty());
    Poll();
    // A leaving port shows its notice first and then changes the screen, while a new port gets its
    // row before the notice.
    EXPECT_EQ(Calls(), (Lines{"RightTips.InsertMsg", Disconnect(2)}));
    EXPECT_EQ(services.screens.tips.back().title, "Device disconnected");
    EXPECT_EQ(services.screens.tips.back().content, Product(kKitB) + " was disconnected");
    EXPECT_EQ(midi->Closes(), 1);
    EXPECT_EQ(midi->OpenHandles(), 1);

    struct Step {
        std::vector<std::string> add, remove;
        IdList ids;
        const char* why;
    };
    // The steps build on each other. In the last one, kit A leaves id 1 while kit E arrives. Kit E
    // gets 1 and not 4, so a poll must free the ids of leavers before it numbers newcomers. It
    // still goes to the end of the list.
    const Step steps[] = {
        {{kKitC},
         {},
         {{Product(kKitA), 1}, {Product(kKitC), 2}},
         "the id of the kit that left is free again"},
        {{kKitD}, {}, {{Product(kKitA), 1}, {Product(kKitC), 2}, {Product(kKitD), 3}}, "then the next one"},
        {{kKitE},
         {kKitA},
         {{Product(kKitC), 2}, {Product(kKitD), 3}, {Product(kKitE), 1}},
         "a leaver's id goes to a newcomer of the same poll"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        // Arrivals and departures are both made before Poll(), so that one poll sees them
        // together.
        for (const auto& port : step.add) midi->AddPort(port);
        for (const auto& port : step.remove) midi->RemovePort(port);
        Poll();
        EXPECT_EQ(Ids(), step.ids);
    }
    EXPECT_EQ(midi->OpenHandles(), 3);

    // Each port's notes carry its own id.
    bus.Clear();
    // Kit E now holds id 1 and kit C id 2, so the events must carry the id given at opening and
    // not the position in the list.
    EXPECT_TRUE(PushFromMidiThread(*midi, kKitE, {0x99, 36, 100}));
    EXPECT_TRUE(PushFromMidiThread(*midi, kKitC, {0x99, 49, 100}));
    EXPECT_EQ(bus.Lines(std::string(EventKey::MidiEvent)),
              (Lines{"MidiEvent M1 36 on", "MidiEvent M2 49 on"}));
    EXPECT_EQ(bus.Lines(std::string(EventKey::PadEvent)), (Lines{"PadEvent M1 BD", "PadEvent M2 CY"}));
}

TEST_F(DesktopMidiTest, SkipsMidiThroughAndOurOwnPorts) {
    struct Case {
        std::string port;
        bool opened;
    };
    // The last two names merely begin like a skipped one, so a port must not be skipped for a
    // shared beginning.
    const Case cases[] = {
        {"Midi Through:Midi Through Port-0 14:0", false},
        {"Chipfall:Chipfall out 130:0", false},
        {kKitA, true},
        {"Midi Throughput:Port 1 40:0", true},
        {"Chipfall Drums:Pads 41:0", true},
    };
    for (const auto& c : cases) midi->AddPort(c.port);
    app.Step(0.03);
    Lines opened;
    for (const auto& c : cases) {
        if (c.opened) opened.push_back(c.port);
    }
    EXPECT_EQ(midi->Opened(), opened);
    EXPECT_EQ(Ids(), (IdList{{Product(kKitA), 1}, {"Midi Throughput:Port 1", 2}, {"Chipfall Drums:Pads", 3}}))
        << "a skipped port takes no id";
    // Asks the rule directly as well, so it has to agree with what the poll opened.
    for (const auto& c : cases) EXPECT_EQ(Input_Desktop_Midi::IsSkippedPort(c.port), !c.opened) << c.port;
}

TEST_F(DesktopMidiTest, NotesAreDecodedOnTheMidiThread) {
    midi->AddPort(kKitA);
    app.Step(0.03);
    struct Case {
        Bytes message;
        Lines bus;
        const char* why;
    };
    // The low half of the status byte is the channel and makes no difference: 0x99 and 0x90 both
    // play. Messages that are not notes, are too short or have a data byte above 0x7F end in the
    // decoder without an event.
    const Case cases[] = {
        {{0x99, 38, 100},
         {"MidiEvent M1 38 on", "PadEvent M1 SD", "PadEventUI M1 SD"},
         "a note-on, any channel"},
        {{0x99, 38, 0}, {"MidiEvent M1 38 off"}, "a note-on of velocity 0 is a note-off"},
        {{0x90, 42, 0}, {"MidiEvent M1 42 off"}, "also on channel 1"},
        {{0x89, 38, 64}, {"MidiEvent M1 38 off"}, "a note-off"},
        {{0x90, 42, 90}, {"MidiEvent M1 42 on", "PadEvent M1 HH", "PadEventUI M1 HH"}, "channel 1"},
        {{0xB9, 4, 100}, {}, "a controller gives nothing"},
        {{0xE0, 0, 64}, {}, "nor does a pitch bend"},
        {{0xA9, 38, 100}, {}, "nor aftertouch"},
        {{0xF8}, {}, "nor a clock"},
        {{0x99, 38}, {}, "a cut message gives nothing"},
        {{0x99, 0x80, 100}, {}, "a data byte of 0x80 or more gives nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AdvanceTo(app.Clock().RealtimeSinceStartup() + 0.1);  // past the repeat gate
        bus.Clear();
        // Push reports delivery to the open port and not a decoded note, so it is true for the
        // rows without events too.
        EXPECT_TRUE(PushFromMidiThread(*midi, kKitA, c.message));
        EXPECT_EQ(bus.Lines(), c.bus);
    }

    AdvanceTo(app.Clock().RealtimeSinceStartup() + 0.1);
    bus.Clear();
    // Moves the clock without running a frame. The frame time stays where it was while the arrival
    // time reads the later clock, which gives the difference of 3 ms checked below.
    app.Clock().Advance(0.003);  // the notes come 3 ms after the frame
    PushFromMidiThread(*midi, kKitA, {0x99, 38, 0});
    PushFromMidiThread(*midi, kKitA, {0x99, 40, 77});
    const auto entries = bus.Entries();
    // The note-off gives one MidiEvent. The note-on gives three events: MidiEvent, PadEvent and
    // PadEventUI.
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.evt.DeviceID, 1);
        EXPECT_EQ(e.evt.DeviceType, EInputDevice::MidiIn);
        EXPECT_EQ(e.evt.TimeStamp_ms, AppTime::UnscaleTime_ms());
        EXPECT_NEAR(e.evt.ArrivalTime_ms - e.evt.TimeStamp_ms, 3.0, 1e-6) << "stamped at the arrival itself";
    }
    EXPECT_EQ(entries[0].evt.Velocity, 0);
    // A MidiEvent leaves the pad unknown. The pad appears from PadEvent on, here SD for note 40,
    // just as for note 38.
    EXPECT_EQ(entries[0].evt.Pad, EPad::Unknown);
    EXPECT_EQ(entries[1].evt.Velocity, 77);
    EXPECT_EQ(entries[1].evt.Pad, EPad::Unknown);
    EXPECT_EQ(entries[2].evt.Pad, EPad::SD);
}

TEST_F(DesktopMidiTest, HitsFromTheMidiThreadReachPadEventWhileTheMainThreadPolls) {
    midi->AddPort(kKitA);
    app.Step(0.03);
    std::atomic<int> padEvents{0};
    std::atomic<bool> padEventOnMain{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    const int token = 0;
    // The callback runs on the drummer's thread, hence the atomics. It captures locals by
    // reference, so it is removed at the end of the test, after the join and before those locals
    // go.
    const auto listener =
        CallBack<EInputDevice, int, STInputEvent>::WithToken(&token, [&](EInputDevice, int, STInputEvent) {
            ++padEvents;
            if (std::this_thread::get_id() == mainThread) padEventOnMain = true;
        });
    EventCenter::AddListener(EventKey::PadEvent, listener);

    constexpr int kHits = 300;
    std::atomic<bool> done{false};
    // Not atomic: the drummer alone writes it, and the main thread reads it after join().
    int delivered = 0;
    std::thread drummer([&] {
        for (int i = 0; i < kHits; ++i) {
            delivered += midi->Push(kKitA, {0x99, static_cast<std::uint8_t>(i % 2 ? 38 : 36), 100});
            std::this_thread::yield();
        }
        done = true;
    });
    // Meanwhile the main thread runs frames, and another kit comes and goes.
    for (int frame = 0; !done; ++frame) {
        // With frames of 0.05 s, kit B is plugged in for 20 frames, or 1 s, and then away for 1 s,
        // so the port list changes while kit A plays.
        if (frame % 40 == 0) midi->AddPort(kKitB);
        if (frame % 40 == 20) midi->RemovePort(kKitB);
        app.Step(0.05);
        AppTime::_Update();
    }
    drummer.join();
    EventCenter::RemoveListener(EventKey::PadEvent, listener);

    EXPECT_EQ(delivered, kHits);
    // Each push must give its MidiEvent. Pad events are just required to occur, because the repeat
    // gate may drop hits, and how many depends on how the two threads are scheduled.
    EXPECT_EQ(static_cast<int>(bus.Lines(std::string(EventKey::MidiEvent)).size()), kHits);
    EXPECT_GE(padEvents.load(), 1);
    EXPECT_FALSE(padEventOnMain.load()) << "hits are handled on the thread that delivers them";
    for (const auto& line : bus.Lines(std::string(EventKey::PadEvent))) {
        EXPECT_TRUE(line == "PadEvent M1 SD" || line == "PadEvent M1 BD") << line;
    }
}

TEST_F(DesktopMidiTest, APortThatFailsToOpenIsReportedOnceAndPollingGoesOn) {
    midi->AddPort(kKitA);
    midi->AddPort(kKitB);
    midi->FailOpen(kKitB, "ALSA error making port connection.");
    app.Step(0.03);
    // The failed port still gets a row and an id, but the message box takes the place of the
    // notice and no connected call follows.
    EXPECT_EQ(Calls(), (Lines{Discover(1, kKitA), "RightTips.InsertMsg", Connected(1), "MessageBox.Show",
                              Discover(2, kKitB)}));
    ASSERT_EQ(services.screens.dialogs.size(), 1u);
    const auto& dialog = services.screens.dialogs[0];
    EXPECT_EQ(dialog.title, "MIDI device error");
    EXPECT_EQ(dialog.des, Language::Get("MidiInitErrDesc"));
    EXPECT_FALSE(dialog.des.empty());
    EXPECT_EQ(dialog.type, MessageBoxType::Done);
    EXPECT_FALSE(dialog.confirm) << "no quit";
    EXPECT_FALSE(dialog.cancel);
    EXPECT_EQ(dialog.fontSize, 30);
    EXPECT_TRUE(app.LogCapture().Contains(
        engine::LogType::Error, "MIDI error: " + Product(kKitB) + ": ALSA error making port connection."));
    // The row stays in the list as Error and keeps id 2, which is why kit C gets 3 further down.
    EXPECT_EQ(device->DeviceList()[1].deviceState, Input_Desktop_Midi::InputDeviceState::Error);
    EXPECT_FALSE(PushFromMidiThread(*midi, kKitB, {0x99, 38, 100}));

    // The failed port is not tried again while it stays; other ports still come in.
    Calls().clear();
    midi->AddPort(kKitC);
    Poll();
    Poll();
    // Kits A, B and C once each: the two polls did not try kit B again.
    EXPECT_EQ(midi->OpenAttempts(), 3);
    EXPECT_EQ(services.screens.dialogs.size(), 1u);
    EXPECT_EQ(Calls(), (Lines{Discover(3, kKitC), "RightTips.InsertMsg", Connected(3)}));

    // Its row goes when it leaves, without a notice; back again, it is tried anew.
    Calls().clear();
    midi->RemovePort(kKitB);
    Poll();
    EXPECT_EQ(Calls(), (Lines{Disconnect(2)}));
    midi->AllowOpen(kKitB);
    midi->AddPort(kKitB);
    Poll();
    // Kit B gets its freed id 2 back but joins the end of the list, so the next check looks at
    // index 2.
    EXPECT_EQ(Ids(), (IdList{{Product(kKitA), 1}, {Product(kKitC), 3}, {Product(kKitB), 2}}));
    EXPECT_EQ(device->DeviceList()[2].deviceState, Input_Desktop_Midi::InputDeviceState::Connected);
}

TEST_F(DesktopMidiTest, AFailedListingIsLoggedOnceAndTheNextPollTriesAgain) {
    midi->FailList("sequencer went away");
    app.Step(0.03);
    // The listing fails a second time here, yet the log must still hold the message once.
    Poll();
    EXPECT_EQ(LogCount("MIDI error: sequencer went away"), 1);
    // An empty text ends the scripted failure, so the next poll can list the ports again.
    midi->FailList("");
    midi->AddPort(kKitA);
    Poll();
    EXPECT_EQ(midi->Opened(), Lines{kKitA});
}

TEST_F(DesktopMidiTest, DisposeClosesEveryPortAndNoCallbackFollows) {
    midi->AddPort(kKitA);
    midi->AddPort(kKitB);
    app.Step(0.03);
    ASSERT_EQ(midi->OpenHandles(), 2);

    std::atomic<bool> stop{false};
    std::atomic<int> lateDeliveries{0};
    std::atomic<bool> disposed{false};
    std::thread drummer([&] {
        for (int i = 0; !stop; ++i) {
            // Read before the push. A push begun before Dispose returned may still be delivered,
            // so just those begun after the flag was set count as late.
            const bool after = disposed.load();
            const bool delivered = midi->Push(i % 2 ? kKitA : kKitB, {0x99, 38, 100});
            if (after && delivered) ++lateDeliveries;
        }
    });
    while (bus.Entries().empty()) std::this_thread::yield();
    // The loop above waited for a first event, so Dispose has to close the ports while the other
    // thread is still pushing.
    InputManager::Dispose();
    disposed = true;
    // Taken once Dispose has returned. The drummer goes on pushing for 20 ms, and the count must
    // not move.
    const size_t seen = bus.Entries().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    drummer.join();

    EXPECT_EQ(lateDeliveries.load(), 0);
    EXPECT_EQ(bus.Entries().size(), seen);
    EXPECT_EQ(midi->OpenHandles(), 0);
    EXPECT_EQ(midi->Closes(), 2);
    EXPECT_TRUE(device->DeviceList().empty());
    EXPECT_EQ(LogCount("Dispose MIDI : 2"), 1);

    // No more polls, and a second Dispose changes nothing.
    Calls().clear();
    midi->AddPort(kKitC);
    Poll();
    Poll();
    // The device was already disposed through the manager. The repeat must find nothing to close
    // and must not log a count of 0.
    device->Dispose();
    EXPECT_TRUE(Calls().empty());
    // The two openings from the start: kit C was plugged in after the end and never tried.
    EXPECT_EQ(midi->OpenAttempts(), 2);
    EXPECT_EQ(LogCount("Dispose MIDI : 0"), 0);
}

TEST_F(DesktopMidiTest, ASystemWithoutMidiIsSaidOnceAndGivesNoPorts) {
    auto none = std::make_shared<testsupport::FakeMidiInBackend>();
    none->SetAvailable(false, "no ALSA sequencer (/dev/snd/seq)");
    // The port is there on purpose: no attempt to open it shows that the missing system stops the
    // device, and not an empty port list.
    none->AddPort(kKitA);
    // A second device on an object of its own, since the fixture's device already uses a backend
    // that works.
    auto& other = app.Runtime().CreateObject("OtherInput").AddComponent<Input_Desktop_Midi>(none);
    Poll();
    Poll();
    EXPECT_EQ(LogCount("No MIDI input on this system: no ALSA sequencer (/dev/snd/seq)"), 1);
    EXPECT_TRUE(other.DeviceList().empty());
    EXPECT_EQ(none->OpenAttempts(), 0);
}

TEST(RtMidiInBackend, WithoutASequencerHasNoPortsAndOpensNothing) {
    // This test uses the real backend, so it makes sense just where the sequencer device cannot be
    // opened for reading and writing. Elsewhere it is skipped.
    if (access("/dev/snd/seq", R_OK | W_OK) == 0) GTEST_SKIP() << "this machine has a MIDI sequencer";
    RtMidiInBackend backend(Input_Desktop_Midi::kClientName);
    EXPECT_FALSE(backend.Available());
    EXPECT_NE(backend.Problem().find("/dev/snd/seq"), std::string::npos);
    EXPECT_TRUE(backend.ListPorts().empty());
    // A failed opening is told by handle 0 together with an error text.
    const auto result = backend.Open("Kit A:Kit A MIDI 1 20:0", [](std::span<const std::uint8_t>) {});
    EXPECT_EQ(result.handle, 0);
    EXPECT_FALSE(result.error.empty());
    backend.Close(1);  // an unknown handle is ignored
}

}  // namespace
