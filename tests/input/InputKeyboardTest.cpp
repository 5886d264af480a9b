// The keyboard device: key presses and releases through the engine's key events, the repeat
// filter, held keys, touches, and what reaches the bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/KeyCodes.h"
#include "input/Input_Keyboard.h"
#include "support/InputTestFixture.h"

namespace {

using Lines = std::vector<std::string>;

// The tests reach the device only through the engine: Play sets the clock, queues a key event and
// runs a frame, and the checks then read what the inherited bus trace recorded. Times are absolute
// seconds since the start of the test.
class InputKeyboardTest : public inputtest::InputFixture {
protected:
    // Each key event is pushed at its real time and handed out by the frame that follows.
    struct Timed {
        double at_s;
        engine::KeyEvent event;
    };
    void Play(const std::vector<Timed>& events) {
        for (const auto& e : events) {
            // The clock has to move before the push, because an event without a stamp of its own
            // takes the time at which it is pushed.
            AdvanceTo(e.at_s);
            app.Runtime().Keys().Push(e.event);
            // One frame per event keeps two events from sharing a frame. The 1 ms step is no
            // longer than the tightest gap used below, 4.00 to 4.001.
            app.Step(0.001);
        }
    }
    static engine::KeyEvent Down(int key) { return {key, true}; }
    static engine::KeyEvent Repeat(int key) { return {key, true, true}; }
    static engine::KeyEvent Up(int key) { return {key, false}; }
};

TEST_F(InputKeyboardTest, AKeyPressIsANoteOnOfDeviceZeroThatMapsThroughTheKeyboardSlot) {
    engine::KeyEvent s = Down('s');
    s.control = true;
    Play({{1.0, s}, {1.2, Up('s')}});
    EXPECT_EQ(bus.Lines(), (Lines{"MidiEvent K0 115 on", "KeyboardEventUI K0 115", "PadEvent K0 SD",
                                  "MidiEvent K0 115 off"}));
    const auto entries = bus.Entries();
    ASSERT_EQ(entries.size(), 4u);
    const STInputEvent on = entries[0].evt;
    EXPECT_EQ(on.Velocity, 127);
    // The raw event carries the device's own pad, HH. Only the later PadEvent carries the mapped
    // one, SD.
    EXPECT_EQ(on.Pad, EPad::HH);
    EXPECT_NEAR(on.TimeStamp_ms, 1000.0, 1e-6);  // the clock of the frame
    EXPECT_TRUE(on.Control);
    EXPECT_FALSE(on.Alt || on.Shift);
    // Entry 3 is the release. It has velocity 127 as well, so a listener can't tell a release by
    // its velocity.
    EXPECT_EQ(entries[3].evt.Velocity, 127);
}

TEST_F(InputKeyboardTest, AKeyArrivesWhenTheWindowSystemStampedItNotWhenTheFrameHandsItOn) {
    engine::KeyEvent stamped = Down('s');
    stamped.time_s = 1.1955;  // a few ms before it is pushed
    Play({{1.0, Down('d')}, {1.2, stamped}});
    std::vector<double> arrivals;
    for (const auto& e : bus.Entries()) {
        // One press can raise several bus events, so counting only this key gives one arrival per
        // key.
        if (e.key == "MidiEvent") arrivals.push_back(e.evt.ArrivalTime_ms);
    }
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_NEAR(arrivals[0], 1000.0, 1e-6) << "an event without a stamp carries the time it was pushed";
    EXPECT_NEAR(arrivals[1], 1195.5, 1e-6);
}

TEST_F(InputKeyboardTest, FiltersRepeatsOfOnePressOnly) {
    struct Case {
        const char* why;
        std::vector<Timed> events;
        Lines notes;
    };
    // All rows share one device and one clock, so their times must keep rising. The first row
    // leaves 's' down at 1.02, and the press at 2.00 still counts: a missing release does not
    // block a later key-down that is not marked as a repeat.
    const Case cases[] = {
        {"two key-downs of one press within 0.05 s give one note-on",
         {{1.00, Down('s')}, {1.02, Down('s')}},
         {"MidiEvent K0 115 on"}},
        {"the same key again after 0.05 s is a new hit",
         {{2.00, Down('s')}, {2.01, Up('s')}, {2.06, Down('s')}},
         {"MidiEvent K0 115 on", "MidiEvent K0 115 off", "MidiEvent K0 115 on"}},
        {"a different key within 0.05 s is not filtered",
         {{3.00, Down('a')}, {3.01, Down('s')}},
         {"MidiEvent K0 97 on", "MidiEvent K0 115 on"}},
        {"a release is never filtered",
         {{4.00, Down('s')}, {4.001, Up('s')}},
         {"MidiEvent K0 115 on", "MidiEvent K0 115 off"}},
        {"a held key gives one note-on and one note-off whatever the repeats",
         {{5.00, Down('s')}, {5.3, Repeat('s')}, {5.35, Repeat('s')}, {5.4, Repeat('s')}, {5.5, Up('s')}},
         {"MidiEvent K0 115 on", "MidiEvent K0 115 off"}},
        {"a key this program has no code for gives nothing",
         {{6.00, Down(engine::KeyCodes::None)}, {6.01, Up(engine::KeyCodes::None)}},
         {}},
        {"arrow and function keys come through with their codes",
         {{7.00, Down(engine::KeyCodes::UpArrow)}, {7.01, Down(engine::KeyCodes::F1)}},
         {"MidiEvent K0 273 on", "MidiEvent K0 282 on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // This empties the trace only; the device keeps what it knows of earlier presses.
        bus.Clear();
        Play(c.events);
        EXPECT_EQ(bus.Lines("MidiEvent"), c.notes);
    }
}

TEST_F(InputKeyboardTest, NothingWhileAFingerTouchesTheScreen) {
    auto& keys = app.Runtime().Keys();
    keys.SetTouchCount(1);
    Play({{1.0, Down('s')}, {1.1, Up('s')}});
    EXPECT_TRUE(bus.Lines().empty());
    // The same device takes keys again once the count is back at 0, so a touch suspends input
    // without ending it.
    keys.SetTouchCount(0);
    Play({{1.2, Down('s')}});
    EXPECT_EQ(bus.Lines("MidiEvent"), (Lines{"MidiEvent K0 115 on"}));
}

TEST_F(InputKeyboardTest, StopsListeningWhenItGoes) {
    DestroyManager();
    // The key is still queued and a frame still runs, so an empty bus means that nothing is
    // listening any more.
    Play({{1.0, Down('s')}});
    EXPECT_TRUE(bus.Lines().empty());
}

}  // namespace
