// The event bus: listener identity, registration order, the signature errors, copies of the
// event per listener, changes made during a broadcast, and a broadcast racing adds and removes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/STInputEvent.h"

namespace {

// The one signature the input manager raises with.
using PadCallBack = CallBack<EInputDevice, int, STInputEvent>;

// Several recorders can share one log, so the order of calls across objects can be read from it.
// The log may be null as long as the methods are only compared and never called.
struct Recorder {
    std::string name;
    std::vector<std::string>* log;
    void OnPad(EInputDevice, int, STInputEvent) { log->push_back(name); }
    // Has the same signature as OnPad, so two callbacks on one object differ in nothing but the
    // method.
    void OnOther(EInputDevice, int, STInputEvent) { log->push_back(name + "-other"); }
};

// Holds the method itself, while DerivedScreen only inherits it. A callback made through a derived
// pointer must still compare equal to one made through the base pointer, or a screen could not
// remove what its base class had registered.
struct BaseScreen {
    int hits = 0;
    void OnPad(EInputDevice, int, STInputEvent) { ++hits; }
};
struct DerivedScreen : BaseScreen {};

void FreeA(EInputDevice, int, STInputEvent) {}
void FreeB(EInputDevice, int, STInputEvent) {}
// The mismatched signature for the error tests: one int where the pad listeners take three
// arguments.
void OneArgument(int) {}

// Gives the fields used here values other than their defaults, so an event that lost one of them
// on the way would no longer compare equal to the one sent.
STInputEvent SnareHit() {
    STInputEvent e;
    e.DeviceID = 2;
    e.DeviceType = EInputDevice::MidiIn;
    e.Pad = EPad::SD;
    e.Type = 0x90;
    e.Note = 38;
    e.Velocity = 100;
    e.TimeStamp_ms = 1234.5;
    return e;
}

// The argument types have to spell the signature of PadCallBack, hence the cast of the device id
// to int: Broadcast refuses a name whose listeners have another signature.
void RaisePad(const STInputEvent& e = SnareHit()) {
    EventCenter::Broadcast(EventKey::PadEvent, e.DeviceType, static_cast<int>(e.DeviceID), e);
}

class EventCenterTest : public ::testing::Test {
protected:
    // The listener table is static and so shared by all tests of the process. It is emptied before
    // a test, and again afterwards because registrations left behind would point at recorders and
    // tokens that were locals of the finished test body.
    void SetUp() override { EventCenter::Clear(); }
    void TearDown() override { EventCenter::Clear(); }
    std::vector<std::string> log;
};

}  // namespace

TEST(STInputEvent, DefaultsAndAccessors) {
    STInputEvent e;
    EXPECT_EQ(e.DeviceType, EInputDevice::Unknown);
    EXPECT_EQ(e.Pad, EPad::Unknown);
    EXPECT_EQ(e.DeviceID, 0);
    EXPECT_EQ(e.Type, 0);
    EXPECT_EQ(e.Note, 0);
    EXPECT_EQ(e.Velocity, 0);
    EXPECT_EQ(e.TimeStamp_ms, 0.0);
    EXPECT_FALSE(e.Alt || e.Control || e.Shift);
    e = SnareHit();
    // The event kind is derived from the status byte: 0x90 is a note-on and 0x80, set below, a
    // note-off.
    EXPECT_EQ(e.MidiEventType(), STInputEvent::EMidiEventType::NoteOn);
    EXPECT_EQ(e.KeyCode(), 38);
    e.Type = 0x80;
    EXPECT_EQ(e.MidiEventType(), STInputEvent::EMidiEventType::NoteOff);
    // Hours into a session a float would have lost the sub-millisecond part.
    e.TimeStamp_ms = 3.6e7 + 0.25;
    // 3.6e7 ms is ten hours. Floats of that size are 4 apart, so the quarter would be rounded
    // away, while a double holds the sum exactly and the difference is exactly 0.25.
    EXPECT_EQ(e.TimeStamp_ms - 3.6e7, 0.25);
}

// The values are more than opaque ids: the signature errors print them, so changing one also
// changes the message texts checked further down.
TEST(EventKey, ValuesAreTheirNames) {
    EXPECT_EQ(EventKey::KeyboardEventUI, "KeyboardEventUI");
    EXPECT_EQ(EventKey::PadEventUI, "PadEventUI");
    EXPECT_EQ(EventKey::PadEvent, "PadEvent");
    EXPECT_EQ(EventKey::MidiEvent, "MidiEvent");
}

// Removal finds a registration by equality, so these rules decide which listener a freshly made
// callback can take out. For a method, object and method both count; for a token, the token alone
// counts and the lambda is ignored.
TEST(CallBack, EqualWhenMadeFromTheSameThing) {
    Recorder a{"a", nullptr}, b{"b", nullptr};
    DerivedScreen derived;
    int tokenA = 0, tokenB = 0;
    struct Case {
        PadCallBack left, right;
        bool equal;
        const char* why;
    };
    const Case cases[] = {
        {PadCallBack(&a, &Recorder::OnPad), PadCallBack(&a, &Recorder::OnPad), true,
         "a fresh one from the same object and method"},
        {PadCallBack(&a, &Recorder::OnPad), PadCallBack(&a, &Recorder::OnOther), false, "another method"},
        {PadCallBack(&a, &Recorder::OnPad), PadCallBack(&b, &Recorder::OnPad), false, "another object"},
        {PadCallBack(&derived, &BaseScreen::OnPad),
         PadCallBack(static_cast<BaseScreen*>(&derived), &BaseScreen::OnPad), true,
         "a base method through a derived pointer is the same target"},
        {PadCallBack(&FreeA), PadCallBack(&FreeA), true, "the same free function"},
        {PadCallBack(&FreeA), PadCallBack(&FreeB), false, "another free function"},
        {PadCallBack::WithToken(&tokenA, [](EInputDevice, int, STInputEvent) {}),
         PadCallBack::WithToken(&tokenA, [](EInputDevice, int, STInputEvent) {}), true,
         "two lambdas under one token"},
        {PadCallBack::WithToken(&tokenA, [](EInputDevice, int, STInputEvent) {}),
         PadCallBack::WithToken(&tokenB, [](EInputDevice, int, STInputEvent) {}), false, "two tokens"},
        {PadCallBack::WithToken(&a, [](EInputDevice, int, STInputEvent) {}),
         PadCallBack(&a, &Recorder::OnPad), false, "a token never equals a method of the same address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Compared both ways round, since an equality that only looked at the kind of its left
        // side could pass in one direction and fail in the other.
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
    }
    // A null object is refused when the callback is made, not later when an event is raised. The
    // cast is needed because a bare nullptr has no class to match with the method.
    EXPECT_THROW(PadCallBack(static_cast<Recorder*>(nullptr), &Recorder::OnPad), std::invalid_argument);
}

// Registrations are counted, not merged: two adds need two removes. Each callback here is a new
// temporary, so the removals work by equality and not by keeping the added object.
TEST_F(EventCenterTest, AddedTwiceIsCalledTwiceAndAFreshEqualOneRemovesOne) {
    Recorder a{"a", &log};
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    RaisePad();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));

    log.clear();
    EventCenter::RemoveListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    RaisePad();
    EXPECT_EQ(log, std::vector<std::string>{"a"});

    EventCenter::RemoveListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    // The name leaves the table with its last listener, so ContainsKey is false although
    // RemoveListener was never called for the whole name.
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::PadEvent));
    log.clear();
    RaisePad();
    EXPECT_TRUE(log.empty());
}

// With the list a, b, a, a-other, removing a takes the third entry and leaves a, b, a-other.
// Taking the first one would give b, a, a-other and so change the order for the others.
TEST_F(EventCenterTest, CallsInRegistrationOrderAndRemovesTheLastEqualRegistration) {
    Recorder a{"a", &log}, b{"b", &log};
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&b, &Recorder::OnPad));
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnOther));
    RaisePad();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "a-other"}));

    log.clear();
    EventCenter::RemoveListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    RaisePad();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a-other"}));
}

TEST_F(EventCenterTest, SilentRemovalsAndRemovingAWholeName) {
    Recorder a{"a", &log}, stranger{"x", &log};
    // Neither a name that is not in the table nor a listener never added is an error.
    EventCenter::RemoveListener(EventKey::MidiEvent, CallBack(&a, &Recorder::OnPad));
    EventCenter::RemoveListener(EventKey::MidiEvent);
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    // The name is known here but this listener is not: the call is silent and leaves the
    // registration of a in place, so the name stays in the table.
    EventCenter::RemoveListener(EventKey::PadEvent, CallBack(&stranger, &Recorder::OnPad));
    EXPECT_TRUE(EventCenter::ContainsKey(EventKey::PadEvent));
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::MidiEvent));

    EventCenter::AddListener(EventKey::PadEvent, CallBack(&stranger, &Recorder::OnPad));
    // Without a callback the whole name goes, whatever number of listeners it has; two are
    // registered at this point.
    EventCenter::RemoveListener(EventKey::PadEvent);
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::PadEvent));
    RaisePad();
    EXPECT_TRUE(log.empty());
}

// Once a name has listeners, their signature is fixed for adding, removing and broadcasting alike.
// The check has to come before any change, so that a refused call leaves the table as it was.
TEST_F(EventCenterTest, AnotherSignatureRaisesTheExactTextAndChangesNothing) {
    Recorder a{"a", &log};
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&a, &Recorder::OnPad));
    // The action is stored and not run while the table is built, so that its exception arises
    // inside the try block below.
    struct Case {
        std::function<void()> action;
        const char* text;
    };
    const Case cases[] = {
        {[] { EventCenter::AddListener(EventKey::PadEvent, CallBack(&OneArgument)); },
         "尝试为事件PadEvent添加不同类型的委托，当前事件所对应的委托是CallBack<EInputDevice, int, "
         "STInputEvent>，要添加的委托类型为CallBack<int>"},
        {[] { EventCenter::RemoveListener(EventKey::PadEvent, CallBack(&OneArgument)); },
         "移除监听错误：尝试为事件PadEvent移除不同类型的委托，当前委托类型为CallBack<EInputDevice, int, "
         "STInputEvent>，要移除的委托类型为CallBack<int>"},
        {[] { EventCenter::Broadcast(EventKey::PadEvent, 38); },
         "广播事件错误：事件PadEvent对应委托具有不同的类型"},
        {[] { EventCenter::Broadcast(EventKey::PadEvent); },
         "广播事件错误：事件PadEvent对应委托具有不同的类型"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.action();
            // Reached only if the action did not throw. It records the failure without leaving the
            // test, so the remaining rows are still checked.
            ADD_FAILURE() << "no exception";
        } catch (const EventCenter::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    // After four refused calls the first listener is still registered exactly once; the refused
    // broadcasts did not reach it either, or the log would hold more than one entry.
    RaisePad();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
}

// An unknown name has no signature to compare with, so any arguments are accepted. Broadcasting
// must not create an entry either: an entry made by the two ints would otherwise set a signature
// for later adds.
TEST_F(EventCenterTest, BroadcastWithoutListenersDoesNothing) {
    EXPECT_NO_THROW(RaisePad());
    EXPECT_NO_THROW(EventCenter::Broadcast(EventKey::MidiEvent, 1, 2));
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::PadEvent));
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::MidiEvent));
}

TEST_F(EventCenterTest, EachListenerGetsItsOwnCopyOfTheEvent) {
    std::vector<STInputEvent> seen;
    // Only the addresses of these two serve as tokens; their values are never read.
    int first = 0, second = 0;
    EventCenter::AddListener(EventKey::PadEvent,
                             PadCallBack::WithToken(&first, [&](EInputDevice, int, STInputEvent e) {
                                 seen.push_back(e);
                                 e.Pad = EPad::BD;
                                 e.Velocity = 1;
                                 e.TimeStamp_ms = 0;
                             }));
    EventCenter::AddListener(EventKey::PadEvent,
                             PadCallBack::WithToken(&second, [&](EInputDevice d, int id, STInputEvent e) {
                                 EXPECT_EQ(d, EInputDevice::MidiIn);
                                 EXPECT_EQ(id, 2);
                                 seen.push_back(e);
                             }));
    // Kept apart from what the listeners receive, so that the comparison below has a reference no
    // listener can reach.
    const STInputEvent sent = SnareHit();
    RaisePad(sent);
    ASSERT_EQ(seen.size(), 2u);
    // The first listener stores the event before it spoils its own parameter. The second entry
    // proves the point: it would show pad BD and velocity 1 if both had been handed the same
    // object.
    EXPECT_EQ(seen[0], sent);
    EXPECT_EQ(seen[1], sent);
}

// Covers both ends of the argument range, with five different types so that a swapped or dropped
// argument shows in the text.
TEST_F(EventCenterTest, CarriesZeroToFiveArguments) {
    int calls = 0;
    std::string got;
    EventCenter::AddListener("tick", CallBack<>::WithToken(&calls, [&] { ++calls; }));
    EventCenter::AddListener("five", CallBack<int, std::string, double, bool, EPad>::WithToken(
                                         &got, [&](int a, std::string b, double c, bool d, EPad e) {
                                             got = std::to_string(a) + b + std::to_string(c) +
                                                   (d ? "T" : "F") + std::to_string(static_cast<int>(e));
                                         }));
    EventCenter::Broadcast("tick");
    // The text is passed as a std::string and not as a literal, so that its type is the one in the
    // listener's signature. The result is 7, x, 0.500000 with the six decimals of to_string, T for
    // true, and 10 as the number of the pad.
    EventCenter::Broadcast("five", 7, std::string("x"), 0.5, true, EPad::HP);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, "7x0.500000T10");
}

TEST_F(EventCenterTest, AListenersExceptionReachesTheRaiserAndSkipsTheRest) {
    Recorder after{"after", &log};
    int token = 0;
    EventCenter::AddListener(EventKey::PadEvent,
                             PadCallBack::WithToken(&token, [](EInputDevice, int, STInputEvent) {
                                 throw std::runtime_error("listener failed");
                             }));
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&after, &Recorder::OnPad));
    // The exception is not wrapped or swallowed: the raiser gets the type the listener threw, and
    // the listener registered after it is not called in that broadcast.
    EXPECT_THROW(RaisePad(), std::runtime_error);
    EXPECT_TRUE(log.empty());
    // The bus is still usable afterwards (its lock was not held by the failing call).
    EventCenter::RemoveListener(EventKey::PadEvent, PadCallBack::WithToken(&token, [](auto...) {}));
    RaisePad();
    EXPECT_EQ(log, std::vector<std::string>{"after"});
}

// A broadcast works through the listeners it had when it began. Removing oneself must not make the
// next one be skipped, and a listener added on the way must wait for the following broadcast.
TEST_F(EventCenterTest, ChangesDuringABroadcastCountFromTheNextOne) {
    Recorder late{"late", &log}, last{"last", &log};
    int self = 0, adder = 0;
    const auto selfRemoving = PadCallBack::WithToken(&self, [&](EInputDevice, int, STInputEvent) {
        log.push_back("self");
        // The lambda given for the removal does nothing and is never called; the token alone
        // identifies the registration.
        EventCenter::RemoveListener(EventKey::PadEvent, PadCallBack::WithToken(&self, [](auto...) {}));
    });
    const auto adding = PadCallBack::WithToken(&adder, [&](EInputDevice, int, STInputEvent) {
        log.push_back("adder");
        EventCenter::AddListener(EventKey::PadEvent, CallBack(&late, &Recorder::OnPad));
    });
    EventCenter::AddListener(EventKey::PadEvent, selfRemoving);
    EventCenter::AddListener(EventKey::PadEvent, adding);
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&last, &Recorder::OnPad));

    RaisePad();
    // The self-removal does not cost the adder its turn, and late, added during this round, is not
    // in the log yet.
    EXPECT_EQ(log, (std::vector<std::string>{"self", "adder", "last"}));
    log.clear();
    RaisePad();
    // The adder registers late a second time in this round, but only the registration from the
    // first round is called, so late appears once.
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "last", "late"}));
}

// A MIDI thread raising while the main thread adds and removes its own listeners: the steady
// listener sees every event exactly once, and nothing races.
TEST_F(EventCenterTest, BroadcastFromAnotherThreadWhileListenersComeAndGo) {
    // The calls come in on the raising thread while the test owns the object, so the count is
    // atomic. Relaxed order is enough because the totals are read after the join, which makes the
    // finished calls visible.
    struct Counter {
        std::atomic<int> calls{0};
        void OnPad(EInputDevice, int, STInputEvent e) {
            // Counts only events that arrive with the expected note, so a damaged event would
            // leave the steady listener short of its total.
            if (e.Note == 38) calls.fetch_add(1, std::memory_order_relaxed);
        }
    };
    constexpr int kBroadcasts = 20000;
    constexpr int kChanges = 2000;
    Counter steady;
    // The atomic makes a Counter immovable, so the vector is created at its full size and never
    // grows. That also keeps the addresses stable, which the callbacks depend on.
    std::vector<Counter> visitors(8);  // outlive the thread, so a late call never dangles
    EventCenter::AddListener(EventKey::PadEvent, CallBack(&steady, &Counter::OnPad));

    // Makes the main thread wait until the other one is running; otherwise all the changes could
    // be over before the first broadcast.
    std::atomic<bool> started{false};
    std::thread midi([&] {
        started.store(true);
        for (int i = 0; i < kBroadcasts; ++i) RaisePad();
    });
    while (!started.load()) std::this_thread::yield();
    for (int i = 0; i < kChanges; ++i) {
        Counter& v = visitors[i % visitors.size()];
        EventCenter::AddListener(EventKey::PadEvent, CallBack(&v, &Counter::OnPad));
        // The steady listener keeps the name in the table, so this holds even in the moments when
        // no visitor is registered.
        EXPECT_TRUE(EventCenter::ContainsKey(EventKey::PadEvent));
        EventCenter::RemoveListener(EventKey::PadEvent, CallBack(&v, &Counter::OnPad));
    }
    midi.join();

    EXPECT_EQ(steady.calls.load(), kBroadcasts);
    // Only an upper bound can be checked: how many broadcasts meet a visitor depends on the
    // scheduling, and none at all is allowed.
    int visitorCalls = 0;
    for (const auto& v : visitors) visitorCalls += v.calls.load();
    EXPECT_LE(visitorCalls, kBroadcasts);  // at most one visitor is registered at any time
    EventCenter::RemoveListener(EventKey::PadEvent, CallBack(&steady, &Counter::OnPad));
    EXPECT_FALSE(EventCenter::ContainsKey(EventKey::PadEvent));
}
