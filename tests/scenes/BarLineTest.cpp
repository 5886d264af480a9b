// The bar line across bent tracks: its own spline's nodes placed on the reference splines at one
// track distance, and its line's points spread evenly along that spline from end to end.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/render/LineRenderer.h"
#include "engine/spline/Spline.h"
#include "scenes/BarLine.h"
#include "support/TestApp.h"

namespace {

engine::SplineNode Node(glm::vec3 at, glm::vec3 handle) {
    engine::SplineNode n;
    n.position = at;
    n.direction = handle;
    return n;
}

// A spline of two nodes from `from` to `to`, straight, on an object at `place`.
engine::Spline& Reference(engine::Runtime& rt, glm::vec3 place, glm::vec3 from, glm::vec3 to) {
    auto& o = rt.CreateObject("Reference");
    o.transform().SetLocalPosition(place);
    auto& s = o.AddComponent<engine::Spline>();
    const glm::vec3 third = (to - from) / 3.0f;
    s.SetNode(0, Node(from, from + third));
    s.SetNode(1, Node(to, to + third));
    return s;
}

struct Fixture {
    testsupport::TestApp app;
    BarLine* bar = nullptr;
    Fixture() {
        auto& o = app.Runtime().CreateObject("BarLine");
        o.AddComponent<engine::Spline>();
        o.AddComponent<engine::LineRenderer>();
        bar = &o.AddComponent<BarLine>();
    }
};

}  // namespace

TEST(BarLine, InitSetsItsPointsAndColoursAndTheWidthSetsBothEnds) {
    Fixture f;
    EXPECT_EQ(f.bar->Step, 20);
    f.bar->Init(20, 0.6f, 0.5f);
    ASSERT_NE(f.bar->lineRenderer, nullptr);
    EXPECT_EQ(f.bar->lineRenderer->positionCount(), 21u);
    for (const engine::Color& c : {f.bar->lineRenderer->startColor, f.bar->lineRenderer->endColor}) {
        EXPECT_FLOAT_EQ(c.r, 0.6f);
        EXPECT_FLOAT_EQ(c.g, 0.6f);
        EXPECT_FLOAT_EQ(c.b, 0.6f);
        EXPECT_FLOAT_EQ(c.a, 0.5f);
    }
    f.bar->SetWidth(0.07f);
    EXPECT_FLOAT_EQ(f.bar->Width(), 0.07f);
    EXPECT_FLOAT_EQ(f.bar->lineRenderer->endWidth, 0.07f);
}

TEST(BarLine, MovePutsItsNodesOnTheReferencesAndSpreadsTwentyOnePointsAlongItsSpline) {
    Fixture f;
    engine::Runtime& rt = f.app.Runtime();
    // Two tracks 33.5 long from z -3.5 to 30, side by side, the second lifted and on a moved object.
    engine::Spline& left = Reference(rt, {0, 0, 0}, {0, 0, -3.5f}, {0, 0, 30});
    engine::Spline& right = Reference(rt, {5, 1, 0}, {0, 0, -3.5f}, {0, 0, 30});
    // The bar line's handles point from one node to the other, so that it stays straight when its
    // nodes move together.
    const glm::vec3 across{5, 1, 0};
    f.bar->m_Spline->SetNode(0, Node({0, 0, 0}, across / 3.0f));
    f.bar->m_Spline->SetNode(1, Node(across, across * (4.0f / 3.0f)));
    f.bar->Init(20, 1, 1);
    struct Case {
        float distance;
        float z;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "the judge line"}, {-3.5f, -3.5f, "the start of the references"},       {30, 30, "their end"},
        {12, 12, "in between"},   {40, 30, "beyond the end: the references' own end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        f.bar->Move(c.distance, {&left, &right});
        const engine::Spline& own = *f.bar->m_Spline;
        EXPECT_NEAR(glm::distance(own.Node(0).position, glm::vec3(0, 0, c.z)), 0, 1e-3f);
        EXPECT_NEAR(glm::distance(own.Node(1).position, glm::vec3(5, 1, c.z)), 0, 1e-3f);
        const engine::LineRenderer& line = *f.bar->lineRenderer;
        ASSERT_EQ(line.positionCount(), 21u);
        EXPECT_NEAR(glm::distance(line.GetPosition(0), own.GetSampleAtDistance(0).location), 0, 1e-4f);
        EXPECT_NEAR(glm::distance(line.GetPosition(20), own.GetSampleAtDistance(own.Length()).location), 0,
                    1e-4f);
        EXPECT_NEAR(glm::distance(line.GetPosition(0), own.Node(0).position), 0, 1e-3f);
        EXPECT_NEAR(glm::distance(line.GetPosition(20), own.Node(1).position), 0, 1e-3f);
        // Evenly along it: each step a twentieth of the length.
        for (size_t j = 1; j <= 20; ++j) {
            EXPECT_NEAR(glm::distance(line.GetPosition(j), line.GetPosition(j - 1)), own.Length() / 20,
                        2e-3f);
        }
    }
}

TEST(BarLine, NodesBeyondTheReferencesKeepTheirPlaces) {
    Fixture f;
    engine::Runtime& rt = f.app.Runtime();
    engine::Spline& own = *f.bar->m_Spline;
    own.AddNode(Node({9, 9, 9}, {10, 9, 9}));
    ASSERT_EQ(own.NodeCount(), 3u);
    const glm::vec3 second = own.Node(1).position, third = own.Node(2).position;
    engine::Spline& only = Reference(rt, {0, 0, 0}, {-2, 0, -3.5f}, {-2, 0, 30});
    f.bar->Init(20, 1, 1);
    f.bar->Move(0, {&only});
    EXPECT_NEAR(glm::distance(own.Node(0).position, glm::vec3(-2, 0, 0)), 0, 1e-3f);
    EXPECT_EQ(own.Node(1).position, second);
    EXPECT_EQ(own.Node(2).position, third);
}
