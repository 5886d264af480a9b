// Layout groups on a 1920x1080 canvas (one unit a pixel): a grid fits as many columns as its
// width holds, a vertical list stacks its active children with padding and spacing, and a
// content size fitter sizes a list to its children and a text to its words.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/ContentSizeFitter.h"
#include "engine/canvas/GridLayoutGroup.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/VerticalLayoutGroup.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;
using engine::RectTransform;

struct Screen {
    testsupport::TestApp app;
    GameObject& root = app.Runtime().CreateObject("MainCanvas");
    engine::Canvas& canvas = root.AddComponent<engine::Canvas>();
    Screen() { root.AddComponent<RectTransform>(); }
    GameObject& Box(const char* name, GameObject* parent, glm::vec2 size) {
        GameObject& o = app.Runtime().CreateObject(name, parent ? parent : &root);
        o.AddComponent<RectTransform>().sizeDelta = size;
        return o;
    }
};

// The upper-left corner of an object on the screen.
glm::vec2 TopLeft(const GameObject& o) {
    glm::vec3 c[4];
    o.GetComponent<RectTransform>()->GetWorldCorners(c);
    return {c[1].x, c[1].y};
}

TEST(GridLayoutGroup, FitsAsManyColumnsAsItsWidthHolds) {
    struct Case {
        float width;
        int fixed;
        int columns;
        const char* why;
    };
    // Cells 200 wide with 10 between them, padding 15 left and 5 right.
    const Case cases[] = {
        {640, 0, 3, "exactly three cells and two gaps"},
        {639, 0, 2, "one unit short of three"},
        {1000, 0, 4, "four, with room to spare"},
        {100, 0, 1, "at least one, however narrow"},
        {640, 4, 4, "a fixed count wins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Screen s;
        GameObject& grid = s.Box("Grid", nullptr, {c.width, 500});
        auto& g = grid.AddComponent<engine::GridLayoutGroup>();
        g.cellSize = {200, 100};
        g.spacing = {10, 20};
        g.padding = {15, 5, 8, 0};
        g.fixedColumnCount = c.fixed;
        std::vector<GameObject*> cells;
        for (int i = 0; i < 5; ++i) cells.push_back(&s.Box("Cell", &grid, {1, 1}));
        s.canvas.Layout();
        EXPECT_EQ(g.ColumnCount(*grid.GetComponent<RectTransform>()), c.columns);
        // The grid's upper left is at (960 - width/2, 790); the fifth cell's row and column.
        const int col = 4 % c.columns, row = 4 / c.columns;
        const glm::vec2 at = TopLeft(*cells[4]);
        EXPECT_NEAR(at.x, 960 - c.width / 2 + 15 + col * 210.0f, 1e-3);
        EXPECT_NEAR(at.y, 790 - 8 - row * 120.0f, 1e-3);
        EXPECT_EQ(cells[4]->GetComponent<RectTransform>()->rect().width, 200) << "every cell the cell size";
    }
}

TEST(VerticalLayoutGroup, StacksActiveChildrenWithPaddingAndSpacing) {
    Screen s;
    GameObject& list = s.Box("List", nullptr, {300, 800});
    auto& v = list.AddComponent<engine::VerticalLayoutGroup>();
    v.padding = {20, 10, 10, 30};
    v.spacing = 5;
    v.childControlWidth = true;
    v.childForceExpandWidth = true;
    GameObject& a = s.Box("a", &list, {50, 50});
    GameObject& hidden = s.Box("hidden", &list, {50, 500});
    hidden.SetActive(false);
    GameObject& b = s.Box("b", &list, {50, 70});
    GameObject& c = s.Box("c", &list, {50, 40});
    s.canvas.Layout();
    // The list's upper left is at (810, 940).
    EXPECT_NEAR(TopLeft(a).y, 930, 1e-3);
    EXPECT_NEAR(TopLeft(b).y, 875, 1e-3) << "below a and the spacing; the inactive child takes no room";
    EXPECT_NEAR(TopLeft(c).y, 800, 1e-3);
    EXPECT_NEAR(TopLeft(a).x, 830, 1e-3);
    EXPECT_EQ(b.GetComponent<RectTransform>()->rect().width, 270) << "widened to the list less its padding";
    EXPECT_EQ(b.GetComponent<RectTransform>()->rect().height, 70) << "its own height kept";

    // Fitted, the list is as high as what it holds.
    auto& fit = list.AddComponent<engine::ContentSizeFitter>();
    fit.verticalFit = engine::ContentSizeFitter::Fit::Preferred;
    s.canvas.Layout();
    EXPECT_NEAR(list.GetComponent<RectTransform>()->rect().height, 10 + 50 + 5 + 70 + 5 + 40 + 30, 1e-3);
    EXPECT_NEAR(list.GetComponent<RectTransform>()->rect().width, 300, 1e-3) << "width unconstrained";
}

TEST(ContentSizeFitter, SizesATextToItsWords) {
    Screen s;
    GameObject& tip = s.Box("Tip", nullptr, {10, 40});
    auto& text = tip.AddComponent<engine::Text>();
    text.Settings().fontSize = 20;
    text.Settings().wrap = false;
    text.SetText("Hello there");
    tip.AddComponent<engine::ContentSizeFitter>().horizontalFit = engine::ContentSizeFitter::Fit::Preferred;
    s.canvas.Layout();
    EXPECT_NEAR(tip.GetComponent<RectTransform>()->rect().width, 11 * 10, 1e-3) << "eleven narrow characters";
    EXPECT_NEAR(tip.GetComponent<RectTransform>()->rect().height, 40, 1e-3);
    text.SetText("Hi");
    s.canvas.Layout();
    EXPECT_NEAR(tip.GetComponent<RectTransform>()->rect().width, 20, 1e-3) << "follows the text";
}

}  // namespace
