// The engine's key events: delivered on the main thread after the objects' updates of a frame, in
// order, to every listener.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/GameObject.h"
#include "engine/input/KeyInput.h"
#include "support/TestApp.h"

namespace {

// Pushes a key in its Update, as a window layer in the frame would.
struct Pusher : engine::Component {
    // Zero means nothing to push. Update clears it after pushing, so one assignment gives one
    // event and not one in each frame.
    int key = 0;
    void Update() override {
        if (key) runtime().Keys().Push({key, true});
        key = 0;
    }
};

TEST(KeyInput, DeliversInOrderAfterTheUpdatesOfTheFrame) {
    testsupport::TestApp app;
    auto& keys = app.Runtime().Keys();
    std::vector<int> got;
    std::vector<int> second;
    const auto mainThread = std::this_thread::get_id();
    bool onMain = true;
    keys.AddListener([&](const engine::KeyEvent& e) {
        // The sign holds the direction: a press of 'a' is stored as 97 and its release as -97, so
        // one vector checks both order and direction.
        got.push_back(e.down ? e.keyCode : -e.keyCode);
        onMain = onMain && std::this_thread::get_id() == mainThread;
    });
    keys.AddListener([&](const engine::KeyEvent& e) { second.push_back(e.keyCode); });

    // Pushes come from another thread to show that delivery still happens on the main one. The
    // join comes before the check that got is empty, so the events are certainly queued by then
    // and were not delivered by Push itself.
    std::thread window([&] {
        keys.Push({'a', true});
        keys.Push({'a', false});
    });
    window.join();
    EXPECT_TRUE(got.empty());
    app.Step(0.01);
    EXPECT_EQ(got, (std::vector<int>{'a', -'a'}));
    EXPECT_EQ(second, (std::vector<int>{'a', 'a'}));
    EXPECT_TRUE(onMain);

    app.Runtime().CreateObject("Window").AddComponent<Pusher>().key = 'b';
    app.Step(0.01);
    EXPECT_EQ(got.back(), 'b');  // the same frame
}

TEST(KeyInput, AnEventKeepsTheWindowSystemsStampOrGetsTheTimeItIsPushed) {
    testsupport::TestApp app;
    auto& keys = app.Runtime().Keys();
    std::vector<double> stamps;
    keys.AddListener([&](const engine::KeyEvent& e) { stamps.push_back(e.time_s); });
    app.Clock().Set(2.5);
    engine::KeyEvent stamped{'a', true};
    stamped.time_s = 2.4875;
    keys.Push(stamped);
    // Without a stamp of its own the event takes the clock at the push, 2.5, and not the later
    // time of the Step that delivers it.
    keys.Push({'b', true});
    app.Clock().Set(2.75);
    keys.Push({'c', true});
    app.Step(0.01);
    EXPECT_EQ(stamps, (std::vector<double>{2.4875, 2.5, 2.75}));
}

TEST(KeyInput, AFailingOrRemovedListenerDoesNotStopTheOthers) {
    testsupport::TestApp app;
    auto& keys = app.Runtime().Keys();
    std::vector<int> got;
    // Declared ahead of the first listener, which captures it by reference; its real value is
    // known only once the second listener is added.
    engine::KeyInput::ListenerId later = 0;
    keys.AddListener([&](const engine::KeyEvent& e) {
        // Removal takes effect within the event being delivered: the second listener gets 'a',
        // then misses 'x' itself as well as 'b'.
        if (e.keyCode == 'x') keys.RemoveListener(later);
        throw std::runtime_error("broken screen");
    });
    later = keys.AddListener([&](const engine::KeyEvent& e) { got.push_back(e.keyCode); });
    keys.Push({'a', true});
    keys.Push({'x', true});
    keys.Push({'b', true});
    app.Step(0.01);
    EXPECT_EQ(got, (std::vector<int>{'a'}));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "key event listener: broken screen"));
}

}  // namespace
