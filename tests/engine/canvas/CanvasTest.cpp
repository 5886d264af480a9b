// The canvas: layout under 16:9 and 4:3, widget events (toggle, dropdown, slider), and pointer
// hits that stop at the topmost target, a blocking mask included.
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Slider.h"
#include "engine/canvas/Toggle.h"
#include "engine/canvas/ToggleGroup.h"
#include "engine/input/PointerInput.h"
#include "engine/render/NullRenderer.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;
using engine::RectTransform;

// Anchors are fractions of the parent and size is added to the span between them. Equal anchors
// therefore give a box of exactly that size, while {0, 0} to {1, 1} with size 0 fills the parent.
// The RectTransform is always added, so callers may dereference GetComponent without a check.
GameObject& Widget(engine::Runtime& rt, const char* name, GameObject* parent, glm::vec2 anchorMin,
                   glm::vec2 anchorMax, glm::vec2 size) {
    GameObject& o = rt.CreateObject(name, parent);
    auto& r = o.AddComponent<RectTransform>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.sizeDelta = size;
    return o;
}

TEST(Canvas, LaysOutUnderSixteenByNineAndFourByThree) {
    struct Case {
        int w, h;
        float match;
        glm::vec2 canvas;
        glm::vec2 topRightCorner;  // screen pixels of a 200x100 box anchored at the top right
    };
    // The reference size is 1920x1080; match 1 scales by height and match 0 by width. At 1024x768
    // the height gives 768 / 1080 = 0.711 and a canvas 1024 / 0.711 = 1440 wide, while the width
    // gives 1024 / 1920 = 0.533 and a canvas 768 / 0.533 = 1440 high.
    const Case cases[] = {
        {1920, 1080, 1, {1920, 1080}, {1920, 1080}},
        {1280, 720, 1, {1920, 1080}, {1280, 720}},
        {1024, 768, 1, {1440, 1080}, {1024, 768}},
        {1024, 768, 0, {1920, 1440}, {1024, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " match " << c.match);
        testsupport::TestAppOptions options;
        options.screenWidth = c.w;
        options.screenHeight = c.h;
        // The screen size is fixed when the app is made, so each case gets an app of its own.
        testsupport::TestApp app(options);
        auto& rt = app.Runtime();
        GameObject& root = rt.CreateObject("MainCanvas");
        root.AddComponent<RectTransform>();
        auto& canvas = root.AddComponent<engine::Canvas>();
        canvas.matchWidthOrHeight = c.match;
        GameObject& box = Widget(rt, "box", &root, {1, 1}, {1, 1}, {200, 100});
        auto& r = *box.GetComponent<RectTransform>();
        // This pivot puts the box's own top right corner on the anchor, so that corner must land
        // exactly on the corner of the screen.
        r.pivot = {1, 1};
        GameObject& full = Widget(rt, "full", &root, {0, 0}, {1, 1}, {0, 0});
        canvas.Layout();
        EXPECT_NEAR(canvas.size().x, c.canvas.x, 0.01);
        EXPECT_NEAR(canvas.size().y, c.canvas.y, 0.01);
        glm::vec3 corners[4];
        r.GetWorldCorners(corners);
        // Corner 2 is the top right one; 0 and 1 share the left edge.
        EXPECT_NEAR(corners[2].x, c.topRightCorner.x, 0.01);
        EXPECT_NEAR(corners[2].y, c.topRightCorner.y, 0.01);
        EXPECT_NEAR(corners[0].x - corners[1].x, 0, 0.01);
        // Corners are in screen pixels, so the 200 units shrink with the scale: 133.3 pixels at
        // 1280x720.
        EXPECT_NEAR(corners[2].x - corners[0].x, 200 * canvas.scaleFactor(), 0.01);
        // rect() is in canvas units, not pixels: 1440 on the 1024 pixel screen with match 1.
        EXPECT_NEAR(full.GetComponent<RectTransform>()->rect().width, c.canvas.x, 0.01);
    }
}

TEST(Widgets, RaiseTheirEventsOnlyOnChange) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    auto& group = rt.CreateObject("tabs").AddComponent<engine::ToggleGroup>();
    auto& a = rt.CreateObject("a").AddComponent<engine::Toggle>();
    auto& b = rt.CreateObject("b").AddComponent<engine::Toggle>();
    a.SetGroup(&group);
    b.SetGroup(&group);
    std::vector<std::string> calls;
    // Both toggles write to one list, so the order of events between them can be checked as well.
    a.onValueChanged.AddListener([&](bool on) { calls.push_back(std::string("a") + (on ? "1" : "0")); });
    b.onValueChanged.AddListener([&](bool on) { calls.push_back(std::string("b") + (on ? "1" : "0")); });
    a.SetIsOn(true);
    a.SetIsOn(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1"})) << "on once; the same value raises nothing";
    b.SetIsOn(true);
    // Turning b on makes the group turn a off, and a's event comes first.
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a0", "b1"}));

    auto& dd = rt.CreateObject("dd").AddComponent<engine::Dropdown>();
    dd.AddOptions({"x", "y", "z"});
    std::vector<int> values;
    dd.onValueChanged.AddListener([&](int v) { values.push_back(v); });
    // The dropdown starts at 0, so this raises nothing.
    dd.SetValue(0);
    dd.SetValue(2);
    dd.SetValue(2);
    // The index stays at 2 while there are no options to point to, and is valid again once three
    // are added.
    dd.ClearOptions();
    dd.AddOptions({"p", "q", "r"});
    EXPECT_EQ(dd.value(), 2) << "re-adding options keeps the index";
    dd.SetValueWithoutNotify(1);
    // A single event for the whole sequence: setting the same value, clearing, adding again and
    // the silent set raise none.
    EXPECT_EQ(values, (std::vector<int>{2}));

    auto& slider = rt.CreateObject("s").AddComponent<engine::Slider>();
    std::vector<float> moved;
    slider.onValueChanged.AddListener([&](float v) { moved.push_back(v); });
    slider.SetValue(0.25f);
    slider.SetValue(0.25f);
    // The default range ends at 1, so 7 arrives as 1, in the value passed to the listener too.
    slider.SetValue(7);
    EXPECT_EQ(moved, (std::vector<float>{0.25f, 1.0f})) << "set from code raises; clamped to the range";
}

TEST(Pointer, ClicksReachTheTopmostTargetAndStopAtBlockingMasks) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    GameObject& root = rt.CreateObject("MainCanvas");
    root.AddComponent<RectTransform>();
    root.AddComponent<engine::Canvas>();
    GameObject& btnObj = Widget(rt, "button", &root, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100});
    btnObj.AddComponent<engine::Image>();
    auto& button = btnObj.AddComponent<engine::Button>();
    GameObject& label = Widget(rt, "label", &btnObj, {0, 0}, {1, 1}, {0, 0});
    label.AddComponent<engine::Image>();  // a child graphic: the click goes up to the button
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    // Press and release each get a step of their own, so the pointer is seen going down in one
    // frame and up in a later one.
    auto click = [&](glm::vec2 at, glm::vec2 releaseAt) {
        rt.Pointer().PushMouseButton(0, true, at);
        app.Step(0.01);
        rt.Pointer().PushMouseButton(0, false, releaseAt);
        app.Step(0.01);
    };
    // The middle of the screen. The button covers x 860 to 1060 and y 490 to 590, and its label
    // fills it, so the hit lands on the label first.
    click({960, 540}, {960, 540});
    EXPECT_EQ(clicks, 1);
    click({960, 540}, {1500, 540});
    EXPECT_EQ(clicks, 1) << "released elsewhere: no click";
    click({100, 100}, {100, 100});
    EXPECT_EQ(clicks, 1) << "outside";

    // Added last under the root, so it lies above the button. Being half transparent does not let
    // clicks through.
    GameObject& mask = Widget(rt, "mask", &root, {0, 0}, {1, 1}, {0, 0});
    mask.AddComponent<engine::Image>().color = {0, 0, 0, 0.5f};
    click({960, 540}, {960, 540});
    EXPECT_EQ(clicks, 1) << "a full-screen mask on top blocks";
    mask.GetComponent<engine::Image>()->raycastTarget = false;
    click({960, 540}, {960, 540});
    EXPECT_EQ(clicks, 2);
    // Button, label and mask: the mask is still drawn although it no longer takes hits.
    EXPECT_EQ(rt.HeadlessRenderer().CountKind(engine::DrawKind::CanvasImage), 3u);

    // Touch phases: a finger that holds still is stationary.
    rt.Pointer().PushTouch(3, engine::TouchPhase::Began, {10, 10});
    app.Step(0.01);
    ASSERT_EQ(rt.Pointer().touchCount(), 1u);
    EXPECT_EQ(rt.Pointer().Touches()[0].phase, engine::TouchPhase::Began);
    // Nothing is pushed for the finger before this step, which is what turns Began into
    // Stationary.
    app.Step(0.01);
    EXPECT_EQ(rt.Pointer().Touches()[0].phase, engine::TouchPhase::Stationary);
    rt.Pointer().PushTouch(3, engine::TouchPhase::Ended, {12, 10});
    app.Step(0.01);
    // An ended touch stays in the list for one step so that its end can be read, and is gone after
    // the next.
    EXPECT_EQ(rt.Pointer().Touches()[0].phase, engine::TouchPhase::Ended);
    app.Step(0.01);
    EXPECT_EQ(rt.Pointer().touchCount(), 0u);
}

TEST(Slider, FollowsThePointerAlongItsLength) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    GameObject& root = rt.CreateObject("MainCanvas");
    root.AddComponent<RectTransform>();
    root.AddComponent<engine::Canvas>();
    // 400 wide in the middle: x 760..1160.
    GameObject& bar = Widget(rt, "volume", &root, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 40});
    bar.AddComponent<engine::Image>();
    auto& slider = bar.AddComponent<engine::Slider>();
    // With the minimum at 0, the value is (x - 760) / 400 * 10: a press at 860 gives 2.5 and a
    // move to 1060 gives 7.5.
    slider.maxValue = 10;
    GameObject& fill = Widget(rt, "fill", &bar, {0, 0}, {1, 1}, {0, 0});
    slider.fillRect = fill.GetComponent<RectTransform>();
    std::vector<float> values;
    slider.onValueChanged.AddListener([&](float v) { values.push_back(v); });
    // One step before the first press, so that the bar has been laid out when the pointer looks
    // for it.
    app.Step(0.01);
    rt.Pointer().PushMouseButton(0, true, {860, 540});
    app.Step(0.01);
    EXPECT_FLOAT_EQ(slider.value(), 2.5f) << "a press sets the value where it lands";
    EXPECT_FLOAT_EQ(slider.fillRect->anchorMax.x, 0.25f) << "the fill follows";
    rt.Pointer().PushMouseMove({1060, 545});
    app.Step(0.01);
    EXPECT_FLOAT_EQ(slider.value(), 7.5f);
    // Both coordinates are now outside the bar, which spans y 520 to 560. The drag goes on because
    // the press began on it, and x alone would give 18.5 before the clamp.
    rt.Pointer().PushMouseMove({1500, 600});
    app.Step(0.01);
    EXPECT_FLOAT_EQ(slider.value(), 10) << "held at the end past it";
    rt.Pointer().PushMouseButton(0, false, {1500, 600});
    app.Step(0.01);
    // Switched on only after the drag, whose values are fractions. From here on 3.4 is rounded to
    // 3 before it is stored and raised.
    slider.wholeNumbers = true;
    slider.SetValue(3.4f);
    // Four events in all: the release and the steps without a change add none.
    EXPECT_EQ(values, (std::vector<float>{2.5f, 7.5f, 10, 3}));
}

TEST(Pointer, AGroupThatIsNotInteractableSwallowsClicksAndOneThatLetsHitsThroughDoesNot) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    GameObject& root = rt.CreateObject("MainCanvas");
    root.AddComponent<RectTransform>();
    root.AddComponent<engine::Canvas>();
    // Fills the screen and is added before the panel, so it receives only what the panel and its
    // button let through.
    GameObject& under = Widget(rt, "under", &root, {0, 0}, {1, 1}, {0, 0});
    under.AddComponent<engine::Image>();
    int underClicks = 0;
    under.AddComponent<engine::Button>().onClick.AddListener([&] { ++underClicks; });
    GameObject& panel = Widget(rt, "panel", &root, {0, 0}, {1, 1}, {0, 0});
    // The panel has no graphic of its own; the group acts on the button below it in the tree.
    auto& group = panel.AddComponent<engine::CanvasGroup>();
    GameObject& btnObj = Widget(rt, "button", &panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100});
    btnObj.AddComponent<engine::Image>();
    int clicks = 0;
    btnObj.AddComponent<engine::Button>().onClick.AddListener([&] { ++clicks; });
    auto click = [&] {
        rt.Pointer().PushMouseButton(0, true, {960, 540});
        app.Step(0.01);
        rt.Pointer().PushMouseButton(0, false, {960, 540});
        app.Step(0.01);
    };
    struct Case {
        bool interactable, blocksRaycasts;
        int clicks, underClicks;
        const char* why;
    };
    // The two flags differ in what happens to the hit: without interactable the button still
    // catches it but does not act, without blocksRaycasts it is not found at all and the search
    // goes on beneath.
    const Case cases[] = {
        {true, true, 1, 0, "the button answers"},
        {false, true, 0, 0, "not interactable: the click is swallowed, nothing beneath gets it"},
        {true, false, 0, 1, "letting hits through: the one beneath gets it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The listeners count across cases, so both counters start again from 0.
        clicks = underClicks = 0;
        group.interactable = c.interactable;
        group.blocksRaycasts = c.blocksRaycasts;
        click();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(underClicks, c.underClicks);
    }
}

}  // namespace

TEST(Canvas, ARectangleThatTakesItsPositionFromCodeKeepsItThroughTheLayout) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    GameObject& root = rt.CreateObject("MainCanvas");
    root.AddComponent<RectTransform>();
    auto& canvas = root.AddComponent<engine::Canvas>();
    GameObject& moved = Widget(rt, "moved", &root, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20});
    GameObject& placed = Widget(rt, "placed", &root, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20});
    // The only difference between the two boxes; anchors, size and the position set below are the
    // same.
    moved.GetComponent<RectTransform>()->positionFromTransform = true;
    moved.transform().SetLocalPosition({120, -35, 0});
    placed.transform().SetLocalPosition({120, -35, 0});
    canvas.Layout();
    EXPECT_EQ(moved.transform().localPosition(), glm::vec3(120, -35, 0));
    // Only the position is left to the code: the size still comes from anchors and sizeDelta.
    EXPECT_EQ(moved.GetComponent<RectTransform>()->rect().width, 40);
    // Without the flag the layout overwrites the position with the one the anchors give, here the
    // middle of the parent.
    EXPECT_EQ(placed.transform().localPosition(), glm::vec3(0, 0, 0));
}
