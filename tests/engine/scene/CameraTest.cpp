// Cameras and ray casts: a touch turned into a ray through the perspective or orthographic
// camera finds the box under it, the nearest one first, and only active, enabled boxes.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/Runtime.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "support/TestApp.h"

namespace {

using engine::BoxCollider;
using engine::Camera;
using engine::GameObject;

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Camera, ScreenPointsAndWorldPointsMeet) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    auto& cam = rt.CreateObject("cam").AddComponent<Camera>();
    cam.fieldOfView = 60;
    // The centre of the screen looks straight ahead; the top edge 30 degrees up.
    ExpectNear(cam.ScreenPointToRay({960, 540}).direction, {0, 0, 1});
    ExpectNear(cam.ScreenPointToRay({960, 1080}).direction,
               glm::normalize(glm::vec3(0, std::tan(glm::radians(30.f)), 1)));
    const glm::vec3 p{1.5f, -0.75f, 10};
    const glm::vec3 s = cam.WorldToScreenPoint(p);
    EXPECT_NEAR(s.z, 10, 1e-4);
    ExpectNear(cam.ScreenToWorldPoint(s), p);

    // Pitched 90 degrees the camera looks down at the track.
    cam.transform().SetLocalEulerAngles({90, 0, 0});
    ExpectNear(cam.ScreenPointToRay({960, 540}).direction, {0, -1, 0});

    // Orthographic: 5.4 units half-height for 1080 px at 100 px a unit.
    cam.transform().SetLocalEulerAngles({0, 0, 0});
    cam.orthographic = true;
    cam.orthographicSize = 5.4f;
    const auto ray = cam.ScreenPointToRay({1920, 1080});
    ExpectNear(ray.direction, {0, 0, 1});
    EXPECT_NEAR(ray.origin.x, 9.6f, 1e-3);
    EXPECT_NEAR(ray.origin.y, 5.4f, 1e-3);
}

TEST(Raycast, FindsTheNearestActiveBoxUnderTheTouch) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    auto& camObj = rt.CreateObject("cam");
    camObj.transform().SetLocalPosition({0, 5, -5});
    camObj.transform().LookAt({0, 0, 5});
    auto& cam = camObj.AddComponent<Camera>();

    GameObject& lane = rt.CreateObject("LaneCY");
    lane.transform().SetLocalPosition({0, 0, 5});
    GameObject& fore = rt.CreateObject("Fore", &lane);
    auto& foreBox = fore.AddComponent<BoxCollider>();
    foreBox.size = {2, 0.2f, 2};
    GameObject& back = rt.CreateObject("Back", &lane);
    back.transform().SetLocalPosition({0, -1, 2});
    back.transform().SetLocalScale({1, 1, 4});
    back.AddComponent<BoxCollider>().size = {2, 0.2f, 1};

    const glm::vec3 screen = cam.WorldToScreenPoint({0, 0, 5});
    engine::RaycastHit hit;
    ASSERT_TRUE(rt.Scene().Raycast(cam.ScreenPointToRay({screen.x, screen.y}), 1000, hit));
    EXPECT_EQ(hit.gameObject, &fore);
    EXPECT_EQ(hit.gameObject->parent()->name(), "LaneCY");
    EXPECT_NEAR(hit.point.y, 0.1f, 1e-3);

    struct Case {
        bool foreActive, foreEnabled;
        float maxDistance;
        const GameObject* expected;
        const char* why;
    };
    const Case cases[] = {
        {false, true, 1000, &back, "an inactive box is passed through"},
        {true, false, 1000, &back, "so is a disabled one"},
        {true, true, 5, nullptr, "too far for the distance given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fore.SetActive(c.foreActive);
        foreBox.SetEnabled(c.foreEnabled);
        engine::RaycastHit h;
        const bool got = rt.Scene().Raycast(cam.ScreenPointToRay({screen.x, screen.y}), c.maxDistance, h);
        EXPECT_EQ(got ? h.gameObject : nullptr, c.expected);
    }
    // A destroyed box leaves the list.
    fore.SetActive(true);
    rt.Destroy(back);
    EXPECT_EQ(rt.Scene().Colliders().size(), 1u);
}

}  // namespace
