// Scroll views: a drag moves the content with the finger inside its bounds, the velocity follows
// the drag, inertia carries the content on after release and decays, a finger that stops before
// it lets go leaves the content still, the wheel moves by its sensitivity, and the normalised
// position runs from 1 at the top to 0 at the bottom.
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectMask2D.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/input/PointerInput.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;
using engine::RectTransform;

constexpr double kDt = 0.01;

// A 400x300 viewport in the middle of the screen (x 760..1160, y 390..690) over content 1300
// high: the content can move up 1000 units.
struct ScrollList {
    testsupport::TestApp app;
    engine::ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;

    ScrollList() {
        auto& rt = app.Runtime();
        GameObject& root = rt.CreateObject("MainCanvas");
        root.AddComponent<RectTransform>();
        root.AddComponent<engine::Canvas>();
        GameObject& view = rt.CreateObject("Scroll View", &root);
        view.AddComponent<RectTransform>().sizeDelta = {400, 300};
        view.AddComponent<engine::Image>();
        view.AddComponent<engine::RectMask2D>();
        scroll = &view.AddComponent<engine::ScrollRect>();
        GameObject& c = rt.CreateObject("Content", &view);
        content = &c.AddComponent<RectTransform>();
        content->anchorMin = content->anchorMax = content->pivot = {0, 1};
        content->sizeDelta = {400, 1300};
        scroll->content = content;
        app.Step(kDt);  // laid out once
    }
    engine::PointerInput& Pointer() { return app.Runtime().Pointer(); }
    float Y() const { return content->anchoredPosition.y; }
    // Down at the middle, then `moves` frames each moving `step` pixels up.
    void DragUp(int moves, float step) {
        Pointer().PushMouseButton(0, true, {960, 500});
        app.Step(kDt);
        for (int i = 1; i <= moves; ++i) {
            Pointer().PushMouseMove({960, 500 + step * static_cast<float>(i)});
            app.Step(kDt);
        }
    }
    void Release() {
        Pointer().PushMouseButton(0, false, app.Runtime().Pointer().mousePosition());
        app.Step(kDt);
    }
};

TEST(ScrollRect, DragMovesTheContentWithTheFingerAndInertiaCarriesItOn) {
    ScrollList list;
    EXPECT_EQ(list.scroll->verticalNormalizedPosition(), 1) << "at the top";
    list.DragUp(5, 20);
    EXPECT_NEAR(list.Y(), 100, 1e-3) << "the whole way the finger went, the drag threshold included";
    EXPECT_NEAR(list.scroll->verticalNormalizedPosition(), 0.9f, 1e-4);
    EXPECT_GT(list.scroll->velocity().y, 0) << "upwards while the finger moves up";
    EXPECT_EQ(list.content->anchoredPosition.x, 0) << "a vertical list does not move sideways";

    list.Release();
    const float released = list.Y();
    const float speed = list.scroll->velocity().y;
    list.app.Step(kDt);
    EXPECT_GT(list.Y(), released) << "inertia carries it on";
    EXPECT_LT(list.scroll->velocity().y, speed) << "and the speed decays";
    list.app.StepFor(5, kDt);
    EXPECT_EQ(list.scroll->velocity().y, 0) << "until it stops";
    const float rest = list.Y();
    list.app.StepFor(0.5, kDt);
    EXPECT_EQ(list.Y(), rest);
    EXPECT_GT(rest, 100);
    EXPECT_LE(rest, 1000);
}

TEST(ScrollRect, AFingerThatStopsBeforeLettingGoLeavesTheContentStill) {
    ScrollList list;
    list.DragUp(5, 20);
    list.app.StepFor(0.5, kDt);  // held without moving
    EXPECT_LT(list.scroll->velocity().y, 20);
    list.Release();
    const float at = list.Y();
    list.app.StepFor(1, kDt);
    EXPECT_NEAR(list.Y(), at, 2);
}

TEST(ScrollRect, WheelVelocityAndNormalisedPositionStayInsideTheBounds) {
    ScrollList list;
    list.Pointer().PushMouseMove({960, 540});
    list.Pointer().PushWheel({0, -1});
    list.app.Step(kDt);
    EXPECT_NEAR(list.Y(), 30, 1e-3) << "wheel down shows what is below, by the sensitivity";
    list.Pointer().PushWheel({0, 3});
    list.app.Step(kDt);
    EXPECT_EQ(list.Y(), 0) << "never above the top";

    list.scroll->SetVelocity({0, 1e6f});
    list.app.Step(kDt);
    EXPECT_EQ(list.Y(), 1000) << "never past the bottom";
    EXPECT_EQ(list.scroll->velocity().y, 0) << "stopped at the end";
    EXPECT_EQ(list.scroll->verticalNormalizedPosition(), 0);

    list.scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_NEAR(list.Y(), 750, 1e-3);
    list.scroll->SetVerticalNormalizedPosition(7);
    EXPECT_EQ(list.Y(), 0) << "clamped to 0..1";
    // Content shorter than the view cannot move.
    list.content->sizeDelta.y = 200;
    list.app.Step(kDt);
    list.scroll->SetVelocity({0, 500});
    list.app.Step(kDt);
    EXPECT_EQ(list.Y(), 0);
}

}  // namespace
