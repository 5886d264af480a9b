// Tween and spline timing on the fake clock: start in the next frame, delay, completion order,
// kill without completing, a later tween on the same property replacing the earlier, tween
// components of the caller's own; spline length and samples by distance.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/scene/Camera.h"
#include "engine/spline/Spline.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenComponent.h"
#include "support/TestApp.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::TweenComponent;

// A tween component of the caller's own: it writes down every factor it is given, "!" marking
// the finishing one.
struct Dial : TweenComponent {
    std::vector<std::string> seen;
    void OnUpdate(float f, bool finished) override {
        char s[16];
        std::snprintf(s, sizeof s, "%.4g%s", f, finished ? "!" : "");
        seen.emplace_back(s);
    }
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Dial>(*this); }
};

TEST(TweenComponent, TimingOfTheFactorItDrives) {
    struct Case {
        float delay;
        Ease ease;
        int loops;
        LoopType type;
        std::vector<std::string> seen;  // one frame of 0.125 s each, eight frames, duration 0.5 s
        const char* why;
    };
    const Case cases[] = {
        {0, Ease::Linear, 1, LoopType::Restart, {"0.25", "0.5", "0.75", "1!"}, "linear, then nothing more"},
        {0.25f,
         Ease::Linear,
         1,
         LoopType::Restart,
         {"0", "0.25", "0.5", "0.75", "1!"},
         "waits out its delay"},
        {0, Ease::OutQuad, 1, LoopType::Restart, {"0.4375", "0.75", "0.9375", "1!"}, "eased"},
        {0,
         Ease::Linear,
         2,
         LoopType::Yoyo,
         {"0.25", "0.5", "0.75", "1", "0.75", "0.5", "0.25", "0!"},
         "a yoyo of two plays ends where it began"},
        {0,
         Ease::Linear,
         -1,
         LoopType::Restart,
         {"0.25", "0.5", "0.75", "0", "0.25", "0.5", "0.75", "0"},
         "for ever"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TestApp app;
        app.Step(0.125);  // the loop's first frame has no length
        auto& rig = app.Runtime().CreateObject("chip");
        auto& dial = TweenComponent::Begin<Dial>(rig, 0.5f);
        dial.delay = c.delay;
        dial.ease = c.ease;
        dial.loops = c.loops;
        dial.loopType = c.type;
        for (int i = 0; i < 8; ++i) app.Step(0.125);
        EXPECT_EQ(dial.seen, c.seen);
        EXPECT_EQ(dial.isPlaying(), c.loops < 0);
        EXPECT_EQ(dial.enabled(), c.loops < 0) << "a finished tween component disables itself";
    }
}

TEST(TweenComponent, BeginReusesTheComponentAndFinishesWithTheUserObject) {
    testsupport::TestApp app;
    app.Step(0.125);
    auto& rig = app.Runtime().CreateObject("chip");
    std::vector<std::string> finished;
    auto& dial = TweenComponent::Begin<Dial>(rig, 0.5f, std::string("first"));
    dial.onFinished.AddListener(
        [&](const std::any& user) { finished.push_back(std::any_cast<std::string>(user)); });
    app.Step(0.25);
    // A second Begin replaces the running tween: no finish for the first, the factor starts over.
    EXPECT_EQ(&TweenComponent::Begin<Dial>(rig, 0.5f, std::string("second")), &dial);
    EXPECT_EQ(rig.components().size(), 1u);
    EXPECT_EQ(dial.factor(), 0);
    app.Step(0.125);
    EXPECT_EQ(dial.seen.back(), "0.25");
    // Disabled, it stands still.
    dial.SetEnabled(false);
    app.Step(0.25);
    EXPECT_EQ(dial.seen.back(), "0.25");
    dial.SetEnabled(true);
    app.Step(0.375);
    EXPECT_EQ(dial.seen.back(), "1!");
    EXPECT_EQ(finished, (std::vector<std::string>{"second"}));

    // Killing without completing says nothing; completing samples the end and finishes.
    TweenComponent::Begin<Dial>(rig, 0.5f, std::string("killed"));
    app.Step(0.125);
    dial.Kill();
    app.Step(0.5);
    EXPECT_EQ(dial.seen.back(), "0.25");
    TweenComponent::Begin<Dial>(rig, 0.5f, std::string("completed"));
    dial.Kill(true);
    EXPECT_EQ(dial.seen.back(), "1!");
    EXPECT_EQ(finished, (std::vector<std::string>{"second", "completed"}));
    // Sampling calls the component at once.
    dial.Sample(0.5f, false);
    EXPECT_EQ(dial.seen.back(), "0.5");
}

TEST(Tween, TimingKillReplacementAndCompletionOrder) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    app.Step(0.01);  // the loop's first frame has no length
    auto& rig = rt.CreateObject("rig");
    std::vector<std::string> done;
    engine::Tween::MoveLocal(rig.transform(), {0, 10, 0}, 1).SetEase(engine::Ease::Linear).OnComplete([&] {
        done.push_back("move");
    });
    float v = 0;
    auto value =
        engine::Tween::Value(&rig, 0, 1, 0.5f, [&](float x) { v = x; })
            .SetEase(engine::Ease::Linear)
            .SetDelay(0.25f)
            .OnComplete([&](const std::any& user) { done.push_back(std::any_cast<std::string>(user)); },
                        std::string("value"));
    app.Step(0.25);
    EXPECT_NEAR(rig.transform().localPosition().y, 2.5f, 1e-4);
    EXPECT_EQ(v, 0) << "still in its delay";
    app.Step(0.25);
    EXPECT_NEAR(v, 0.5f, 1e-4);
    app.Step(0.5);
    EXPECT_EQ(done, (std::vector<std::string>{"move", "value"})) << "completions in start order";
    EXPECT_FALSE(value.IsActive());

    // Kill keeps the value where it is and runs no completion; a later tween replaces.
    bool completed = false;
    auto a =
        engine::Tween::MoveLocalAxis(rig.transform(), 1, 0, 1).SetEase(engine::Ease::Linear).OnComplete([&] {
            completed = true;
        });
    app.Step(0.5);
    a.Kill();
    app.Step(1);
    EXPECT_NEAR(rig.transform().localPosition().y, 5, 1e-4);
    EXPECT_FALSE(completed);
    auto b = engine::Tween::MoveLocalAxis(rig.transform(), 1, 20, 1).OnComplete([&] { completed = true; });
    engine::Tween::MoveLocalAxis(rig.transform(), 1, 6, 0.5f).SetEase(engine::Ease::Linear);
    EXPECT_FALSE(b.IsActive());
    app.Step(0.25);
    EXPECT_NEAR(rig.transform().localPosition().y, 5.5f, 1e-4);
    app.Step(0.5);
    EXPECT_FALSE(completed) << "the replaced tween never completes";
    EXPECT_NEAR(rig.transform().localPosition().y, 6, 1e-4);
    // Destroying the object ends its tweens.
    auto d = engine::Tween::Scale(rig.transform(), {2, 2, 2}, 1);
    rt.Destroy(rig);
    EXPECT_FALSE(d.IsActive());
}

TEST(Tween, EachKindIsHalfwayAtHalfTimeAndAtItsEndWhenDone) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    app.Step(0.25);  // clock times that add up exactly
    auto& o = rt.CreateObject("o");
    auto& rect = o.AddComponent<engine::RectTransform>();
    auto& image = o.AddComponent<engine::Image>();
    auto& cam = o.AddComponent<engine::Camera>();
    o.transform().SetLocalPosition({2, 2, 2});
    rect.sizeDelta = {100, 100};
    rect.anchoredPosition = {0, 0};
    image.color = {0, 0, 0, 1};
    cam.fieldOfView = 60;
    float value = 0;
    struct Case {
        const char* kind;
        std::function<engine::TweenHandle()> start;
        std::function<float()> read;
        float half, end;
    };
    const Case cases[] = {
        {"value", [&] { return engine::Tween::Value(&o, 10, 20, 1, [&](float v) { value = v; }); },
         [&] { return value; }, 15, 20},
        {"local position",
         [&] {
             return engine::Tween::MoveLocal(o.transform(), {4, 6, 8}, 1);
         },
         [&] { return o.transform().localPosition().z; }, 5, 8},
        {"one axis", [&] { return engine::Tween::MoveLocalAxis(o.transform(), 0, 0, 1); },
         [&] { return o.transform().localPosition().x; }, 2, 0},
        {"world position",
         [&] {
             return engine::Tween::Move(o.transform(), {0, 0, 0}, 1);
         },
         [&] { return o.transform().position().y; }, 3, 0},
        {"rotation",
         [&] {
             return engine::Tween::RotateLocal(o.transform(), {0, 90, 0}, 1);
         },
         [&] { return o.transform().localEulerAngles().y; }, 45, 90},
        {"scale",
         [&] {
             return engine::Tween::Scale(o.transform(), {3, 3, 3}, 1);
         },
         [&] { return o.transform().localScale().x; }, 2, 3},
        {"size",
         [&] {
             return engine::Tween::Size(rect, {300, 100}, 1);
         },
         [&] { return rect.sizeDelta.x; }, 200, 300},
        {"anchored position",
         [&] {
             return engine::Tween::AnchorPos(rect, {0, -50}, 1);
         },
         [&] { return rect.anchoredPosition.y; }, -25, -50},
        {"colour",
         [&] {
             return engine::Tween::ColorTo(image, o, {1, 0.5f, 0, 1}, 1);
         },
         [&] { return image.color.r; }, 0.5f, 1},
        {"alpha", [&] { return engine::Tween::Alpha(image, o, 0, 1); }, [&] { return image.color.a; }, 0.5f,
         0},
        {"field of view", [&] { return engine::Tween::FieldOfView(cam, 40, 1); },
         [&] { return cam.fieldOfView; }, 50, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto handle = c.start().SetEase(engine::Ease::Linear);
        app.Step(0.5);
        EXPECT_NEAR(c.read(), c.half, 1e-3);
        app.Step(0.5);
        EXPECT_NEAR(c.read(), c.end, 1e-3);
        EXPECT_FALSE(handle.IsActive());
    }
}

TEST(Spline, LengthAndSamplesByDistance) {
    testsupport::TestApp app;
    auto& spline = app.Runtime().CreateObject("track").AddComponent<engine::Spline>();
    // Two straight curves along z of 10 and 20 units: handles on the line.
    spline.SetNode(0, {{0, 0, 0}, {0, 0, 10.0f / 3}});
    spline.SetNode(1, {{0, 0, 10}, {0, 0, 10 + 10.0f / 3}});
    int changes = 0;
    spline.AddChangedListener([&] { ++changes; });
    spline.AddNode({{0, 0, 30}, {0, 0, 30 + 20.0f / 3}});
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(spline.Length(), 30, 1e-3);
    struct Case {
        float d, z;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{10, 10}, Case{25, 25}, Case{-1, 0}, Case{99, 30}}) {
        SCOPED_TRACE(c.d);
        const auto s = spline.GetSampleAtDistance(c.d);
        EXPECT_NEAR(s.location.z, c.z, 0.05f);
        EXPECT_NEAR(s.tangent.z, 1, 1e-4);
    }
    EXPECT_NEAR(spline.GetSample(1).location.z, 10, 1e-4) << "spline time 1 is node 1";
    // Moving a node tells the listeners and the length follows.
    spline.SetNodePosition(2, {0, 0, 40});
    EXPECT_EQ(changes, 2);
    EXPECT_NEAR(spline.Length(), 40, 0.1);
    const auto side = spline.GetSampleAtDistance(5).Sideways();
    EXPECT_NEAR(side.x, 1, 1e-4) << "up crossed with forward is right";
}

}  // namespace
