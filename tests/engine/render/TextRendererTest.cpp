// Texts in the scene: where the layout's glyphs land in the object's frame for each box, pivot and
// alignment, that the draw list carries them in the camera's pass, and that a layout file can
// make one. Measured with the fixed-width measurer (narrow glyphs half the size wide, lines the
// size high).
#include <gtest/gtest.h>

#include <string>

#include "engine/Runtime.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/TextRenderer.h"
#include "engine/scene/Camera.h"
#include "support/TestApp.h"

namespace {

using engine::TextAnchor;

TEST(TextRenderer, PlacesTheLayoutAroundThePivotInSceneUnits) {
    struct Case {
        glm::vec2 size, pivot;
        TextAnchor alignment;
        glm::vec2 point;  // a layout point, from the box's upper left, y down
        glm::vec3 local;
        const char* why;
    };
    // "AB" at size 20: 20 text units wide, 20 high; 100 text units make one scene unit.
    const Case cases[] = {
        {{0, 0},
         {0.5f, 0.5f},
         TextAnchor::MiddleCenter,
         {-10, -10},
         {-0.1f, 0.1f, 0},
         "no box: the first glyph's top left sits up and left of the origin"},
        {{0, 0},
         {0.5f, 0.5f},
         TextAnchor::MiddleCenter,
         {10, 10},
         {0.1f, -0.1f, 0},
         "no box: the text's far corner mirrors it"},
        {{200, 100}, {0, 1}, TextAnchor::UpperLeft, {0, 0}, {0, 0, 0}, "box hung from its top left"},
        {{200, 100}, {0, 1}, TextAnchor::UpperLeft, {200, 100}, {2, -1, 0}, "its far corner"},
        {{200, 100}, {0.5f, 0.5f}, TextAnchor::UpperLeft, {0, 0}, {-1, 0.5f, 0}, "box centred on the origin"},
        {{200, 100},
         {0.5f, 0},
         TextAnchor::LowerCenter,
         {100, 100},
         {0, 0, 0},
         "bottom centre of the box at the origin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TestApp app;
        auto& text = app.Runtime().CreateObject("score").AddComponent<engine::TextRenderer>();
        text.SetText("AB");
        text.Settings().fontSize = 20;
        text.Settings().alignment = c.alignment;
        text.size = c.size;
        text.pivot = c.pivot;
        const glm::vec3 p = text.ToLocal(c.point);
        EXPECT_NEAR(p.x, c.local.x, 1e-5);
        EXPECT_NEAR(p.y, c.local.y, 1e-5);
        EXPECT_EQ(p.z, 0);
        if (c.size == glm::vec2(0)) {
            // The glyphs themselves: centred on the pivot.
            const auto& glyphs = text.Layout().Glyphs();
            ASSERT_EQ(glyphs.size(), 2u);
            EXPECT_NEAR(glyphs[0].position.x, -10, 1e-5);
            EXPECT_NEAR(glyphs[0].position.y, -10, 1e-5);
            EXPECT_NEAR(glyphs[1].position.x, 0, 1e-5);
        }
    }
}

TEST(TextRenderer, IsDrawnInTheCameraPassAndFollowsItsText) {
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    rt.CreateObject("Main Camera").AddComponent<engine::Camera>();
    auto& obj = rt.CreateObject("label");
    obj.transform().SetLocalPosition({0, 0, 5});
    auto& text = obj.AddComponent<engine::TextRenderer>();
    text.sortingOrder = 3;
    app.Step(0.01);
    EXPECT_EQ(rt.HeadlessRenderer().CountKind(engine::DrawKind::Text), 0u) << "an empty text draws nothing";

    text.SetText("<color=red>hit</color>");
    app.Step(0.01);
    const auto& list = rt.HeadlessRenderer().Last();
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].kind, engine::DrawKind::Text);
    EXPECT_EQ(list.items[0].source, &text);
    EXPECT_EQ(list.items[0].sortingOrder, 3);
    EXPECT_EQ(list.passes[0].type, engine::RenderPass::Type::Camera);
    EXPECT_EQ(text.Layout().Glyphs().size(), 22u) << "rich text is off unless the text turns it on";
    text.Settings().richText = true;
    EXPECT_EQ(text.Layout().Plain(), "hit");
    EXPECT_EQ(text.Layout().Glyphs()[0].color, (engine::Color{1, 0, 0, 1}));

    // The glyphs follow the colour: a fade reaches them without touching the text.
    text.SetText("plain");
    text.color = {1, 1, 1, 0.5f};
    EXPECT_EQ(text.Layout().Glyphs()[0].color.a, 0.5f);
    text.color.a = 0;
    app.Step(0.01);
    EXPECT_EQ(rt.HeadlessRenderer().CountKind(engine::DrawKind::Text), 0u) << "fully faded draws nothing";
}

TEST(TextRenderer, ComesFromALayout) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "Prefab/Label.json", R"({"format": "chipfall-layout", "root": {
        "name": "Label", "components": [{"type": "TextRenderer", "text": "Combo", "fontSize": 48,
            "alignment": "lowerRight", "size": [300, 60], "pivot": [1, 0], "pixelsPerUnit": 50,
            "color": [1, 0.5, 0, 1], "sortingOrder": 7}]}})");
    testsupport::TestAppOptions options;
    options.dataFolder = dir.Path();
    testsupport::TestApp app(options);
    engine::GameObject* label = app.Runtime().Layouts().Instantiate("Prefab/Label");
    ASSERT_NE(label, nullptr);
    auto* text = label->GetComponent<engine::TextRenderer>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Combo");
    EXPECT_EQ(text->settings().fontSize, 48);
    EXPECT_EQ(text->settings().alignment, TextAnchor::LowerRight);
    EXPECT_EQ(text->sortingOrder, 7);
    EXPECT_EQ(text->color, (engine::Color{1, 0.5f, 0, 1}));
    // The box's lower right at the origin, 50 text units a scene unit.
    const glm::vec3 corner = text->ToLocal({300, 60});
    EXPECT_NEAR(corner.x, 0, 1e-5);
    EXPECT_NEAR(corner.y, 0, 1e-5);
    EXPECT_NEAR(text->ToLocal({0, 0}).x, -6, 1e-5);
}

}  // namespace
