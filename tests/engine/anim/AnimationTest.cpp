// Animation clips on the fake clock: keyframes sampled linearly between keys, the active flag
// stepping at its keys, colour on a sprite, clips played, stopped and restarted by name, the
// wrap modes, and a clip whose object went away.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/render/SpriteRenderer.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;

std::shared_ptr<const engine::AnimationClip> Clip(const char* json) {
    std::string error;
    auto clip = engine::AnimationClip::FromJson(nlohmann::json::parse(json), error);
    EXPECT_TRUE(clip) << error;
    return clip ? std::make_shared<const engine::AnimationClip>(std::move(*clip)) : nullptr;
}

struct Rig {
    testsupport::TestApp app;
    GameObject& root = app.Runtime().CreateObject("combo");
    GameObject& word = app.Runtime().CreateObject("word", &root);
    engine::SpriteRenderer& sprite = word.AddComponent<engine::SpriteRenderer>();
    engine::Animation& anim = root.AddComponent<engine::Animation>();
    Rig() {
        anim.AddClip(Clip(R"({"name": "pop", "curves": [
            {"path": "", "property": "localPosition.y", "keys": [[0, 0], [1, 10]]},
            {"path": "word", "property": "active", "keys": [[0, 1], [0.5, 0], [0.75, 1]]},
            {"path": "word", "property": "color.a", "keys": [[0, 0], [0.5, 1]]}]})"));
        anim.AddClip(Clip(R"({"name": "spin", "wrap": "loop", "curves": [
            {"path": "word", "property": "localScale.x", "keys": [[0, 1], [0.5, 2]]}]})"));
        app.Step(0.125);  // the loop's first frame has no length
    }
    float Y() const { return root.transform().localPosition().y; }
};

TEST(Animation, SamplesKeyframesAndStepsTheActiveFlag) {
    struct Case {
        double at;
        float y;
        bool wordActive;
        float alpha;
    };
    const Case cases[] = {
        {0, 0, true, 0},    {0.25, 2.5f, true, 0.5f}, {0.375, 3.75f, true, 0.75f},
        {0.5, 5, false, 1}, {0.625, 6.25f, false, 1}, {0.75, 7.5f, true, 1},
        {1, 10, true, 1},   {1.5, 10, true, 1},
    };
    Rig rig;
    ASSERT_TRUE(rig.anim.Play("pop"));
    double now = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        while (now < c.at) {
            rig.app.Step(0.125);
            now += 0.125;
        }
        EXPECT_NEAR(rig.Y(), c.y, 1e-4);
        EXPECT_EQ(rig.word.activeSelf(), c.wordActive);
        EXPECT_NEAR(rig.sprite.color.a, c.alpha, 1e-4);
    }
    EXPECT_FALSE(rig.anim.isPlaying()) << "a clip played once ends at its last key";
}

TEST(Animation, PlaysStopsAndRestartsByName) {
    Rig rig;
    EXPECT_EQ(rig.anim.defaultClip, "pop") << "the first clip added";
    EXPECT_FALSE(rig.anim.Play("none"));
    ASSERT_TRUE(rig.anim.Play());
    rig.app.Step(0.25);
    EXPECT_TRUE(rig.anim.IsPlaying("pop"));
    rig.anim.Stop("spin");
    EXPECT_TRUE(rig.anim.isPlaying()) << "stopping another clip changes nothing";
    rig.anim.Stop("pop");
    rig.app.Step(0.25);
    EXPECT_NEAR(rig.Y(), 2.5f, 1e-4) << "stopped where it was";

    // Playing again starts from the beginning.
    rig.anim.Play("pop");
    EXPECT_NEAR(rig.Y(), 0, 1e-4);
    rig.app.Step(0.125);
    EXPECT_NEAR(rig.Y(), 1.25f, 1e-4);

    // Another clip takes over; a looping one wraps round.
    rig.anim.Play("spin");
    EXPECT_FALSE(rig.anim.IsPlaying("pop"));
    rig.app.Step(0.25);
    EXPECT_NEAR(rig.word.transform().localScale().x, 1.5f, 1e-4);
    rig.app.Step(0.375);
    EXPECT_NEAR(rig.word.transform().localScale().x, 1.25f, 1e-4) << "0.625 s wraps to 0.125 s";
    EXPECT_TRUE(rig.anim.isPlaying());
    rig.anim.SetTime("pop", 0.5f);
    EXPECT_NEAR(rig.Y(), 5, 1e-4) << "sampled at once";

    // An animated child that goes away is left out; the rest still plays.
    rig.anim.Play("pop");
    rig.app.Runtime().Destroy(rig.word);
    rig.app.Step(0.25);
    EXPECT_NEAR(rig.Y(), 2.5f, 1e-4);
}

}  // namespace
