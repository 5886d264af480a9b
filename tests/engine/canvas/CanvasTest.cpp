// The canvas: layout under 16:9 and 4:3, widget events (toggle, dropdown, slider), and pointer
// hits that stop at the topmost target, a blocking mask included.
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Slider.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/PointerInput.h"
#include "engine/render/NullRenderer.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;
using engine::RectTransform;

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
    const Case cases[] = {
        {1920, 1080, 1, {1920, 1080}, {1920, 1080}},
        {1280, 720, 1, {1920, 1080}, {1280, 720}},
        {1024, 768, 1, {1440, 1080}, {1024, 768}},
        {1024, 768, 0, {1920, 1440}, {1024, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " match " << c.match);
        testsupport::TestApp app({.screenWidth = c.w, .screenHeight = c.h});
        auto& rt = app.Runtime();
        GameObject& root = rt.CreateObject("MainCanvas");
        root.AddComponent<RectTransform>();
        auto& canvas = root.AddComponent<engine::Canvas>();
        canvas.matchWidthOrHeight = c.match;
        GameObject& box = Widget(rt, "box", &root, {1, 1}, {1, 1}, {200, 100});
        auto& r = *box.GetComponent<RectTransform>();
        r.pivot = {1, 1};
        GameObject& full = Widget(rt, "full", &root, {0, 0}, {1, 1}, {0, 0});
        canvas.Layout();
        EXPECT_NEAR(canvas.size().x, c.canvas.x, 0.01);
        EXPECT_NEAR(canvas.size().y, c.canvas.y, 0.01);
        glm::vec3 corners[4];
        r.GetWorldCorners(corners);
        EXPECT_NEAR(corners[2].x, c.topRightCorner.x, 0.01);
        EXPECT_NEAR(corners[2].y, c.topRightCorner.y, 0.01);
        EXPECT_NEAR(corners[0].x - corners[1].x, 0, 0.01);
        EXPECT_NEAR(corners[2].x - corners[0].x, 200 * canvas.scaleFactor(), 0.01);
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
    a.onValueChanged.AddListener([&](bool on) { calls.push_back(std::string("a") + (on ? "1" : "0")); });
    b.onValueChanged.AddListener([&](bool on) { calls.push_back(std::string("b") + (on ? "1" : "0")); });
    a.SetIsOn(true);
    a.SetIsOn(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1"})) << "on once; the same value raises nothing";
    b.SetIsOn(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a0", "b1"}));

    auto& dd = rt.CreateObject("dd").AddComponent<engine::Dropdown>();
    dd.AddOptions({"x", "y", "z"});
    std::vector<int> values;
    dd.onValueChanged.AddListener([&](int v) { values.push_back(v); });
    dd.SetValue(0);
    dd.SetValue(2);
    dd.SetValue(2);
    dd.ClearOptions();
    dd.AddOptions({"p", "q", "r"});
    EXPECT_EQ(dd.value(), 2) << "re-adding options keeps the index";
    dd.SetValueWithoutNotify(1);
    EXPECT_EQ(values, (std::vector<int>{2}));

    auto& slider = rt.CreateObject("s").AddComponent<engine::Slider>();
    std::vector<float> moved;
    slider.onValueChanged.AddListener([&](float v) { moved.push_back(v); });
    slider.SetValue(0.25f);
    slider.SetValue(0.25f);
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
    auto click = [&](glm::vec2 at, glm::vec2 releaseAt) {
        rt.Pointer().PushMouseButton(0, true, at);
        app.Step(0.01);
        rt.Pointer().PushMouseButton(0, false, releaseAt);
        app.Step(0.01);
    };
    click({960, 540}, {960, 540});
    EXPECT_EQ(clicks, 1);
    click({960, 540}, {1500, 540});
    EXPECT_EQ(clicks, 1) << "released elsewhere: no click";
    click({100, 100}, {100, 100});
    EXPECT_EQ(clicks, 1) << "outside";

    GameObject& mask = Widget(rt, "mask", &root, {0, 0}, {1, 1}, {0, 0});
    mask.AddComponent<engine::Image>().color = {0, 0, 0, 0.5f};
    click({960, 540}, {960, 540});
    EXPECT_EQ(clicks, 1) << "a full-screen mask on top blocks";
    mask.GetComponent<engine::Image>()->raycastTarget = false;
    click({960, 540}, {960, 540});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(rt.HeadlessRenderer().CountKind(engine::DrawKind::CanvasImage), 3u);

    // Touch phases: a finger that holds still is stationary.
    rt.Pointer().PushTouch(3, engine::TouchPhase::Began, {10, 10});
    app.Step(0.01);
    ASSERT_EQ(rt.Pointer().touchCount(), 1u);
    EXPECT_EQ(rt.Pointer().Touches()[0].phase, engine::TouchPhase::Began);
    app.Step(0.01);
    EXPECT_EQ(rt.Pointer().Touches()[0].phase, engine::TouchPhase::Stationary);
    rt.Pointer().PushTouch(3, engine::TouchPhase::Ended, {12, 10});
    app.Step(0.01);
    EXPECT_EQ(rt.Pointer().Touches()[0].phase, engine::TouchPhase::Ended);
    app.Step(0.01);
    EXPECT_EQ(rt.Pointer().touchCount(), 0u);
}

}  // namespace
