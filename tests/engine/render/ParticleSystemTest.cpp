// Particles on the fake clock: bursts and the rate emit the counts they say, up to the limit,
// again in every cycle of a looping system; particles end with their lifetime, move with their
// speed and gravity in world space, and a seeded run repeated lands on the same positions.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Runtime.h"
#include "engine/render/ParticleSystem.h"
#include "support/TestApp.h"

namespace {

using engine::ParticleSystem;

// Runs a ParticleSystem on fixed frames of 0.125 s and compares its particle counts and positions
// with values worked out by hand. The tests step the app once, take a system from MakeSystem, set
// its fields, call Play and then step on; the first step after Play already shows the bursts of
// time 0. Since 0.125 is a power of two, frame times add up exactly, and moments such as 0.5 and
// 0.75 fall right on a frame.
constexpr double kDt = 0.125;

// The component belongs to an object in the app's runtime, so the reference must not be used after
// the app is gone. A lifetime of 0.75 s is six frames.
ParticleSystem& MakeSystem(testsupport::TestApp& app) {
    auto& ps = app.Runtime().CreateObject("hit").AddComponent<ParticleSystem>();
    ps.duration = 1;
    ps.startLifetime = 0.75f;
    ps.maxParticles = 100;
    return ps;
}

TEST(ParticleSystem, EmitsItsBurstsAndRateAndEndsParticlesWithTheirLifetime) {
    struct Case {
        std::vector<ParticleSystem::Burst> bursts;
        float rate;
        bool looping;
        float duration;
        int maxParticles;
        std::vector<size_t> counts;  // after each frame of 0.125 s
        const char* why;
    };
    // Frame n ends at n * 0.125 s. In the first row the burst of 10 ends at 0.75, so frame 6 shows
    // 5; the second burst, born at 0.5, ends at 1.25, which is frame 10. At 16 a second a frame
    // adds 2, and four frames of playing give 8.
    const Case cases[] = {
        {{{0, 10}, {0.5f, 5}},
         0,
         false,
         1,
         100,
         {10, 10, 10, 15, 15, 5, 5, 5, 5, 0},
         "bursts at their times; each lives 0.75 s"},
        {{{0, 200}}, 0, false, 1, 50, {50, 50, 50, 50, 50, 0, 0, 0, 0, 0}, "no more than the limit"},
        {{}, 16, false, 0.5f, 100, {2, 4, 6, 8, 8, 8, 6, 4, 2, 0}, "16 a second while it plays"},
        {{{0, 3}},
         0,
         true,
         0.5f,
         100,
         {3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
         "looping: the burst comes again each cycle as the first ones end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TestApp app;
        app.Step(kDt);
        ParticleSystem& ps = MakeSystem(app);
        ps.bursts = c.bursts;
        ps.rateOverTime = c.rate;
        ps.looping = c.looping;
        ps.duration = c.duration;
        ps.maxParticles = c.maxParticles;
        // Lifetime equal to the cycle, so three end just as three begin. At 0.75 s the cycles
        // would overlap and the count would rise to 6.
        if (c.looping) ps.startLifetime = 0.5f;
        ps.Play();
        std::vector<size_t> counts;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            app.Step(kDt);
            counts.push_back(ps.particleCount());
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(ps.IsAlive(), c.looping);
    }
}

TEST(ParticleSystem, LoopingBurstsComeEveryCycle) {
    testsupport::TestApp app;
    app.Step(kDt);
    ParticleSystem& ps = MakeSystem(app);
    ps.looping = true;
    ps.duration = 0.5f;
    // Longer than the eight frames (1 s) of this test, so no particle ends and the count is a
    // running total.
    ps.startLifetime = 10;
    ps.bursts = {{0, 3}, {0.25f, 1}};
    ps.Play();
    std::vector<size_t> counts;
    for (int i = 0; i < 8; ++i) {
        app.Step(kDt);
        counts.push_back(ps.particleCount());
    }
    // Bursts fall at 0, 0.25, 0.5, 0.75 and 1 s, that is in frames 1, 2, 4, 6 and 8: 3, then +1,
    // +3, +1, +3.
    EXPECT_EQ(counts, (std::vector<size_t>{3, 4, 4, 7, 7, 8, 8, 11}));
}

TEST(ParticleSystem, MovesInWorldSpaceAndRepeatsASeededRun) {
    testsupport::TestApp app;
    app.Step(kDt);
    ParticleSystem& ps = MakeSystem(app);
    ps.bursts = {{0, 20}};
    ps.startSpeed = 2;
    ps.coneAngle = 30;
    ps.gravity = {0, -10, 0};
    ps.startSize = 1;
    ps.endSize = 0;
    ps.startLifetime = 1;
    ps.gameObject().transform().SetLocalPosition({5, 0, 0});
    auto run = [&] {
        // Has to start over: the particles of the run before are only 0.375 s into a life of 1 s
        // and would otherwise be counted again.
        ps.Play();
        app.Step(kDt);
        // Emitted where the system stood; moving it now leaves them where they fly.
        ps.gameObject().transform().SetLocalPosition({100, 0, 0});
        app.Step(kDt);
        app.Step(kDt);
        std::vector<glm::vec3> at;
        for (size_t i = 0; i < ps.particleCount(); ++i) at.push_back(ps.GetParticle(i).position);
        // Put back so that the next run emits from the same place; otherwise the comparison of
        // runs would fail whatever the seed.
        ps.gameObject().transform().SetLocalPosition({5, 0, 0});
        return at;
    };
    const auto first = run();
    ASSERT_EQ(first.size(), 20u);
    for (const auto& p : first) {
        // Using p.y in the target takes height out of the distance, leaving x and z. Speed 2 over
        // 0.375 s gives the 0.75 forward.
        EXPECT_LT(glm::distance(p, glm::vec3(5, p.y, 0.75f)), 0.5f) << "near 5 + 0.75 forward after 0.375 s";
        EXPECT_LT(p.y, 0.3f) << "gravity pulls them down";
    }
    // 0.375 of a life of 1 s has passed, so the size is 1 - 0.375 = 0.625.
    EXPECT_NEAR(ps.GetParticle(0).size, 0.625f, 1e-4) << "size runs from start to end over the life";
    EXPECT_EQ(run(), first) << "the same seed, the same positions";
    ps.seed = 2;
    EXPECT_NE(run(), first);
}

}  // namespace
