// Layout resources: a layout loads by path and builds under a parent, a missing one loads as
// nothing with one error, and the validator reports every path, component and reference a
// loader asks for that a layout lacks, over a broken layout made here and the engine's sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/layout/LayoutValidator.h"
#include "engine/render/SpriteRenderer.h"
#include "support/TestApp.h"

namespace {

using engine::LayoutRequirement;

// What the tests here use of the engine's sample layout (no loader of the program reads it; the
// shipped layouts of the screens and scenes are checked against their loaders in tests/program).
const std::vector<LayoutRequirement> kSampleNeeds = {{"", "Animation"},       {"Drum", "SpriteRenderer"},
                                                     {"Fore", "BoxCollider"}, {"Judge/miss", ""},
                                                     {"Judge/good", ""},      {"Judge/perfect", ""}};

TEST(Layouts, LoadByPathUnderAParent) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    app.Step(0.01);  // the loop's first frame has no length
    auto& parent = rt.CreateObject("laneListRoot");
    engine::GameObject* lane = rt.Layouts().Instantiate("Prefab/Sample/LaneSample", &parent);
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->parent(), &parent);
    ASSERT_NE(lane->Find("Judge/perfect"), nullptr);
    EXPECT_FALSE(lane->Find("Judge/perfect")->activeSelf());
    EXPECT_NEAR(lane->Find("Judge")->transform().localEulerAngles().x, 90, 1e-3);
    auto* sprite = lane->Find("Drum")->GetComponent<engine::SpriteRenderer>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sortingOrder, 2);
    EXPECT_FLOAT_EQ(sprite->DrawSize().x, 1.28f);
    // The clip plays on the engine's frame time.
    auto* anim = lane->GetComponent<engine::Animation>();
    ASSERT_TRUE(anim->Play("hit"));
    app.Step(0.05);
    EXPECT_NEAR(lane->Find("Drum")->transform().localScale().y, 1.1f, 1e-4);
    app.Step(0.2);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_NEAR(lane->Find("Drum")->transform().localScale().y, 1.0f, 1e-4);

    EXPECT_EQ(rt.Layouts().Instantiate("Prefab/Sample/Missing"), nullptr);
    EXPECT_TRUE(app.LogCapture().Contains("layout resource not found: Prefab/Sample/Missing"));
}

TEST(Layouts, TheValidatorReportsWhatABrokenLayoutLacks) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "Prefab/Broken.json", R"({"format": "chipfall-layout", "root": {
        "name": "Broken",
        "components": [{"type": "Toggle", "graphic": {"ref": "Nowhere"}}, {"type": "Gizmo"},
                       {"type": "Slider", "fillRect": {"ref": "Fill"}}],
        "children": [{"name": "Fill"}, {"name": "Judge", "children": [{"name": "good"}]}]}})");
    testsupport::TestApp app({.dataFolder = dir.Path()});
    engine::LayoutValidator validator(app.Runtime());
    const auto problems =
        validator.Check("Prefab/Broken", {{"Judge/perfect", ""}, {"Judge/good", "Animation"}, {"Fill", ""}});
    std::vector<std::string> whats;
    for (const auto& p : problems) whats.push_back(p.path + ": " + p.what);
    const std::vector<std::string> expected = {
        ": unknown component \"Gizmo\"",
        ": Toggle.graphic: no object at \"Nowhere\"",
        ": Slider.fillRect: \"Fill\" has no RectTransform",
        "Judge/perfect: missing",
        "Judge/good: no Animation",
    };
    EXPECT_EQ(whats, expected);
    EXPECT_FALSE(app.LogCapture().Contains(engine::LogType::Error, "Broken")) << "the validator logs nothing";
    EXPECT_EQ(app.Runtime().Find("Broken"), nullptr) << "the checked copy is gone";

    const auto notLayout = validator.Check("Prefab/Nothing", {});
    ASSERT_EQ(notLayout.size(), 1u);
    EXPECT_EQ(notLayout[0].what, "layout resource not found");
}

TEST(Layouts, TheSampleLayoutHasWhatTheseTestsUse) {
    testsupport::TestApp app;
    engine::LayoutValidator validator(app.Runtime());
    for (const auto& p : validator.Check("Prefab/Sample/LaneSample", kSampleNeeds)) {
        ADD_FAILURE() << p.path << ": " << p.what;
    }
}

}  // namespace
