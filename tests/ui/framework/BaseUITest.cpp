// The screen framework: panels made from layouts under the main canvas, the input stack over show
// and hide sequences, keys delivered at once and pad hits through the main-thread queue to the
// panel on top when they arrive there, and the hint bar.
#include <gtest/gtest.h>

#include <thread>

#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "support/ScreenTestApp.h"
#include "ui/framework/BaseUI.h"

namespace {

using testsupport::ScreenWorld;

// Makes small panels from a layout held in memory and finds out which one has the input by sending
// an event and reading which panel wrote it down. Panels::Make builds and names a panel, the
// panel's handlers append to the list the fixture owns, and KeyGoesTo turns the first entry back
// into a panel name. Expected stacks are written front first, the front being the panel that gets
// input. The panels reach the list through one static pointer, so only one Panels should be alive
// at a time. Keys sent on the main thread can be checked at once, while pads need a Step first.
constexpr const char* kPanelLayout = "Prefab/Test/Panel";

// A panel that writes down what reaches it: "A:key13", "B:pad1".
class RecordingPanel : public BaseUI {
public:
    // CreatePanel builds the panel and takes no list, so the list comes in through a static. It is
    // null while no Panels exists, which is why both handlers test it before they write.
    static inline std::vector<std::string>* received = nullptr;

protected:
    void OnKeyboardEventUI(EInputDevice, int, STInputEvent evt) override {
        // KeyGoesTo cuts the entry at its first colon, so a panel's name must not contain one.
        if (received) received->push_back(gameObject().name() + ":key" + std::to_string(evt.Note));
    }
    void OnPadEventUI(EInputDevice, int, STInputEvent evt) override {
        if (received)
            received->push_back(gameObject().name() + ":pad" + std::to_string(static_cast<int>(evt.Pad)));
    }
};

testsupport::ScreenTestOptions WithPanelLayout() {
    testsupport::ScreenTestOptions o;
    // The entry is keyed with its .json ending, while CreatePanel is given the path without it.
    o.dataFiles["Prefab/Test/Panel.json"] = R"({"format": "chipfall-layout", "root": {"name": "Panel",
        "components": [{"type": "RectTransform"}],
        "children": [{"name": "Body", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}})";
    return o;
}

struct Panels {
    Panels() : app(WithPanelLayout()) { RecordingPanel::received = &received; }
    // The pointer is cleared before the members go. After that the list is destroyed first and the
    // app second, so a panel that still gets an event during the app's teardown finds null and not
    // a dead list.
    ~Panels() { RecordingPanel::received = nullptr; }
    RecordingPanel* Make(const std::string& name, bool receiveEvent = true) {
        engine::GameObject* o = BaseUI::CreatePanel<RecordingPanel>(kPanelLayout, receiveEvent);
        if (!o) return nullptr;
        // The panels share one layout and would share its name too. Their own names tell them
        // apart in the stack and in the received entries.
        o->SetName(name);
        return o->GetComponent<RecordingPanel>();
    }
    // Who gets a key now.
    std::string KeyGoesTo() {
        received.clear();
        ScreenWorld::Key(engine::KeyCodes::Return);
        // With A on top the entry is "A:key13": the colon is at index 1, so substr(0, 1) gives
        // "A". An empty result means that no panel got the key.
        return received.empty() ? "" : received.front().substr(0, received.front().find(':'));
    }
    testsupport::ScreenTestApp app;
    std::vector<std::string> received;
};

using Stack = std::vector<std::string>;

TEST(InputStack, FollowsShowAndHideAndOnlyItsTopGetsKeys) {
    Panels p;
    RecordingPanel* a = p.Make("A");
    RecordingPanel* b = p.Make("B");
    RecordingPanel* n = p.Make("N", false);
    RecordingPanel* c = p.Make("C");
    ASSERT_TRUE(a && b && n && c);
    // Appending puts the first panel made at the front, so A has the input although C was made
    // last.
    EXPECT_EQ(ScreenWorld::Stack(), (Stack{"A", "B", "N", "C"})) << "each set-up appends its panel";
    EXPECT_EQ(p.KeyGoesTo(), "A") << "a panel never shown keeps the place its set-up gave it";

    struct Step {
        const char* what;
        std::function<void()> op;
        Stack stack;
        const char* keyTo;
    };
    // The rows share one stack, so each starts from what the row before it left, and moving a row
    // changes the expectations after it. Hide sends a panel that takes focus to the back and keeps
    // its entry: {B, C, A, N} becomes {C, A, N, B}. Destroy removes the entry: {N, B, C, A}
    // becomes {N, C, A}. After that row b must not be used again.
    const Step steps[] = {
        {"show C", [&] { c->Show(); }, {"C", "A", "B", "N"}, "C"},
        {"show B", [&] { b->Show(); }, {"B", "C", "A", "N"}, "B"},
        {"show B again: no second entry", [&] { b->Show(); }, {"B", "C", "A", "N"}, "B"},
        {"show the panel that takes no focus", [&] { n->Show(); }, {"B", "C", "A", "N"}, "B"},
        {"hide B: the focus goes to the one below", [&] { b->Hide(); }, {"C", "A", "N", "B"}, "C"},
        {"switched off without Hide keeps the focus",
         [&] { c->gameObject().SetActive(false); },
         {"C", "A", "N", "B"},
         "C"},
        {"hide C", [&] { c->Hide(); }, {"A", "N", "B", "C"}, "A"},
        {"hide A: the no-focus panel reaches the top", [&] { a->Hide(); }, {"N", "B", "C", "A"}, "N"},
        {"hiding it leaves the stack alone", [&] { n->Hide(); }, {"N", "B", "C", "A"}, "N"},
        {"destroy B", [&] { b->Destroy(); }, {"N", "C", "A"}, "N"},
        {"show A", [&] { a->Show(); }, {"A", "N", "C"}, "A"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // No frame is stepped between the operation and the checks, so the new stack has to be in
        // place when the call returns, for Destroy as well.
        s.op();
        EXPECT_EQ(ScreenWorld::Stack(), s.stack);
        EXPECT_EQ(p.KeyGoesTo(), s.keyTo);
    }
    EXPECT_FALSE(n->gameObject().activeSelf()) << "Hide switches the panel off even without the focus";
}

TEST(InputStack, ShowingPutsThePanelOverItsSiblings) {
    Panels p;
    RecordingPanel* a = p.Make("A");
    RecordingPanel* b = p.Make("B");
    auto& canvas = p.app.World().MainCanvas();
    EXPECT_EQ(a->gameObject().parent(), &canvas);
    EXPECT_GT(b->gameObject().GetSiblingIndex(), a->gameObject().GetSiblingIndex())
        << "made later, drawn above";
    a->Show();
    // Children are drawn in sibling order, so the last index is on top. A was made before B and
    // had the lower index until Show moved it.
    EXPECT_EQ(a->gameObject().GetSiblingIndex(), static_cast<int>(canvas.childCount()) - 1);
    // Stretched over the canvas.
    p.app.World().Layout();
    const auto* rect = a->gameObject().GetComponent<engine::RectTransform>();
    EXPECT_FLOAT_EQ(rect->rect().width, 1920);
    EXPECT_FLOAT_EQ(rect->rect().height, 1080);
}

TEST(InputStack, AnEmptyStackDropsKeysAndPads) {
    Panels p;
    ScreenWorld::Key(engine::KeyCodes::Escape);
    ScreenWorld::Pad(EPad::SD);
    // The pad hit waits in the queue until this step, which finds the stack still empty and drops
    // it. The key met the empty stack already inside its call.
    p.app.Step();
    // A panel made afterwards does not get what was dropped.
    p.Make("A");
    p.app.Step();
    EXPECT_TRUE(p.received.empty());
}

TEST(InputStack, APadHitFromAnotherThreadGoesToThePanelOnTopWhenItArrives) {
    Panels p;
    RecordingPanel* a = p.Make("A");
    RecordingPanel* b = p.Make("B");
    a->Show();
    std::thread midi([] { ScreenWorld::Pad(EPad::SD); });
    // Joining first makes sure the hit has been raised, so an empty list below means it is waiting
    // and not that the thread was slow.
    midi.join();
    EXPECT_TRUE(p.received.empty()) << "nothing is delivered on the MIDI thread";
    b->Show();  // after the hit, before it reaches the main thread
    p.app.Step();
    // The receiver is chosen when the hit is delivered: A was on top when it was raised, B when
    // the step handed it over.
    EXPECT_EQ(p.received, (std::vector<std::string>{"B:pad1"}));

    // A key raised off the main thread waits for it too.
    p.received.clear();
    std::thread other([] { ScreenWorld::Key('a'); });
    other.join();
    EXPECT_TRUE(p.received.empty());
    p.app.Step();
    EXPECT_EQ(p.received, (std::vector<std::string>{"B:key97"}));
}

TEST(InputStack, TheHintBarShowsOnlyWithItsTextAndStaysOn) {
    Panels p;
    RecordingPanel* a = p.Make("A");
    // The test layout has no child of this name, so the framework adds the bar while it makes the
    // panel.
    engine::GameObject* bar = a->gameObject().Find("ShortcutPads");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parent(), &a->gameObject());
    EXPECT_FALSE(bar->activeSelf()) << "made switched off";
    a->Show();
    EXPECT_FALSE(bar->activeSelf()) << "no text, no bar";

    a->SetShortcut("确定 [军鼓]");
    EXPECT_FALSE(bar->activeSelf()) << "the text takes effect at the next Show";
    a->Show();
    ASSERT_TRUE(bar->activeSelf());
    EXPECT_EQ(bar->GetComponentInChildren<engine::Text>(true)->text(), "确定 [军鼓]");
    auto* bg = bar->Find("BG")->GetComponent<engine::RectTransform>();
    // Read before any frame is stepped, so this is the start of the slide. The 0.3 seconds that
    // follow are enough to bring it from -45 to 0.
    EXPECT_FLOAT_EQ(bg->anchoredPosition.y, -45) << "starts below the edge";
    p.app.StepFor(0.3);
    EXPECT_FLOAT_EQ(bg->anchoredPosition.y, 0) << "slides up into view";

    a->Hide();
    a->Show();
    EXPECT_TRUE(bar->activeSelf()) << "the framework never switches it off again";
}

TEST(InputStack, APanelNeedsTheMainCanvasAndItsLayout) {
    Panels p;
    EXPECT_EQ(BaseUI::CreatePanel<RecordingPanel>("Prefab/Test/Missing"), nullptr);
    EXPECT_TRUE(
        p.app.Log().Contains(engine::LogType::Error, "layout resource not found: Prefab/Test/Missing"));
    // The canvas is taken away while the layout still exists, so the second failure can only come
    // from the missing canvas.
    p.app.Runtime().Destroy(p.app.World().MainCanvas());
    p.app.Step();
    EXPECT_EQ(BaseUI::CreatePanel<RecordingPanel>(kPanelLayout), nullptr);
    EXPECT_TRUE(
        p.app.Log().Contains(engine::LogType::Error, "no main canvas for the panel Prefab/Test/Panel"));
    // Neither failed attempt may leave an entry behind, or input would go to a panel that was
    // never handed out.
    EXPECT_TRUE(ScreenWorld::Stack().empty());
}

}  // namespace
