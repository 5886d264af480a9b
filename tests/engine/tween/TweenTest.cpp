// Tween and spline timing on the fake clock: start in the next frame, delay, completion order,
// kill without completing, a later tween on the same property replacing the earlier; spline
// length and samples by distance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/spline/Spline.h"
#include "engine/tween/Tween.h"
#include "support/TestApp.h"

namespace {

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
    auto c = engine::Tween::MoveLocalAxis(rig.transform(), 1, 6, 0.5f).SetEase(engine::Ease::Linear);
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
