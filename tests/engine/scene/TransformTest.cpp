// The axes and angle conventions every scene's numbers assume: left-handed (x right, y up,
// z forward), Euler angles in degrees applied z, then x, then y, read back in 0..360; and world
// frames through a chain of parents.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/Runtime.h"
#include "engine/scene/Rotation.h"
#include "support/TestApp.h"

namespace {

namespace sc = engine::scene;

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Rotation, EulerAnglesTurnTheAxesOfALeftHandedFrame) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 in, out;
        const char* why;
    };
    const Case cases[] = {
        {{90, 0, 0}, sc::kForward, {0, -1, 0}, "pitch 90 looks down: a camera at 70 looks at the track"},
        {{90, 0, 0}, {0, 0, -1}, {0, 1, 0}, "a sprite facing -z lies on the track, facing up"},
        {{0, 90, 0}, sc::kForward, {1, 0, 0}, "yaw 90 turns forward to the right"},
        {{0, 0, 90}, sc::kRight, {0, 1, 0}, "roll 90 turns right to up"},
        {{90, 90, 0}, sc::kForward, {0, -1, 0}, "x comes before y"},
        {{0, 90, 90}, sc::kUp, {0, 0, 1}, "z comes before y"},
        {{90, 0, 90}, sc::kRight, {0, 0, 1}, "z comes before x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ExpectNear(sc::Euler(c.euler) * c.in, c.out);
    }
}

TEST(Rotation, AnglesComeBackInZeroTo360) {
    struct Case {
        glm::vec3 in, out;
    };
    const Case cases[] = {
        {{70, 0, 0}, {70, 0, 0}},     {{-10, 0, 0}, {350, 0, 0}},     {{0, -90, 0}, {0, 270, 0}},
        {{30, 45, 60}, {30, 45, 60}}, {{0, 0, -0.0f}, {0, 0, 0}},     {{10, 370, 720}, {10, 10, 0}},
        {{90, 30, 0}, {90, 30, 0}},   {{200, 0, 0}, {340, 180, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        const glm::vec3 e = sc::ToEuler(sc::Euler(c.in));
        ExpectNear(e, c.out, 2e-3f);
        EXPECT_LT(sc::Angle(sc::Euler(e), sc::Euler(c.in)), 0.01f) << "the same rotation";
    }
}

TEST(Rotation, LookRotationFacesForwardWithUpAsNearAsItCan) {
    EXPECT_LT(sc::Angle(sc::LookRotation({0, 0, 1}, {0, 1, 0}), glm::quat(1, 0, 0, 0)), 1e-3f);
    const glm::quat down = sc::LookRotation({0, -1, 0}, {0, 0, 1});
    EXPECT_LT(sc::Angle(down, sc::Euler(90, 0, 0)), 1e-3f) << "looking down with up towards +z";
    const glm::quat q = sc::LookRotation({1, 0, 1}, {0, 1, 0});
    ExpectNear(q * sc::kForward, glm::normalize(glm::vec3(1, 0, 1)));
    ExpectNear(sc::ToEuler(q), {0, 45, 0}, 1e-3f);
    // Degenerate input: no forward, or up along forward.
    EXPECT_LT(sc::Angle(sc::LookRotation({0, 0, 0}), glm::quat(1, 0, 0, 0)), 1e-3f);
    ExpectNear(sc::LookRotation({0, 1, 0}, {0, 1, 0}) * sc::kForward, {0, 1, 0});
}

TEST(Transform, WorldFramesFollowTheParents) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    auto& parent = rt.CreateObject("rig");
    auto& child = rt.CreateObject("camera", &parent);
    parent.transform().SetLocalPosition({3.695f, 7.34f, 0.09f});
    parent.transform().SetLocalScale({2, 2, 2});
    child.transform().SetLocalPosition({0, 0, 1});
    child.transform().SetLocalEulerAngles({70, 0, 0});
    ExpectNear(child.transform().position(), {3.695f, 7.34f, 2.09f});
    ExpectNear(child.transform().eulerAngles(), {70, 0, 0}, 1e-3f);

    parent.transform().SetLocalEulerAngles({0, 90, 0});
    ExpectNear(child.transform().position(), {5.695f, 7.34f, 0.09f});
    ExpectNear(child.transform().eulerAngles(), {70, 90, 0}, 1e-3f);
    ExpectNear(child.transform().InverseTransformPoint(child.transform().position()), {0, 0, 0});
    ExpectNear(child.transform().lossyScale(), {2, 2, 2});

    // Keeping the world frame when the parent changes.
    child.SetParent(nullptr, true);
    ExpectNear(child.transform().localPosition(), {5.695f, 7.34f, 0.09f});
    ExpectNear(child.transform().localScale(), {2, 2, 2});
    child.SetParent(&parent, true);
    ExpectNear(child.transform().localPosition(), {0, 0, 1});

    child.transform().SetPosition({0, 0, 0});
    ExpectNear(child.transform().position(), {0, 0, 0});
    child.transform().LookAt({0, -5, 0}, {0, 0, 1});
    ExpectNear(child.transform().forward(), {0, -1, 0});
}

}  // namespace
