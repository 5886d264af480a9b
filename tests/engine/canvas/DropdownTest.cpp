// The dropdown's pop-up list, made from a layout as a screen would have it: one item per option
// copied from the template, labelled and with the current one marked; a click on an item chooses
// it and closes the list, a click outside only closes it; the value set from code moves the mark.
// A list that would leave the canvas opens on the other side or scrolls, and the keys reach its
// items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/input/PointerInput.h"
#include "engine/layout/LayoutLibrary.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;

// A 300x60 dropdown in the middle of a 1920x1080 canvas (unless moved); its template hangs below
// it, and each item is 50 high: item i spans y 460 - 50i to 510 - 50i on the screen.
constexpr const char* kLayout = R"({"format": "chipfall-layout", "root": {
    "name": "Screen", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
    "children": [{"name": "Choice",
        "components": [{"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [300, 60]},
            {"type": "Image"},
            {"type": "Dropdown", "options": ["Default", "Kit A", "Kit B"], "value": 1,
             "captionText": {"ref": "Choice/Label"}, "template": {"ref": "Choice/Template"},
             "itemText": {"ref": "Choice/Template/Content/Item/Item Label"}}],
        "children": [
            {"name": "Label", "components": [{"type": "RectTransform", "stretch": true}, {"type": "Text"}]},
            {"name": "Template", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
                "anchorMax": [1, 0], "pivot": [0.5, 1], "sizeDelta": [0, 150]}, {"type": "Image"}],
             "children": [{"name": "Content", "components": [{"type": "RectTransform", "stretch": true},
                                                                {"type": "ToggleGroup"}],
                 "children": [{"name": "Item",
                     "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                         "pivot": [0.5, 1], "sizeDelta": [0, 50]}, {"type": "Image"},
                         {"type": "Toggle", "graphic": {"ref": "Choice/Template/Content/Item/Check"},
                          "group": {"ref": "Choice/Template/Content"}}],
                     "children": [{"name": "Check"},
                                  {"name": "Item Label", "components": [
                                      {"type": "RectTransform", "stretch": true}, {"type": "Text"}]}]}]}]}]}]}})";

struct DropdownScreen {
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::TestApp> app;
    engine::Dropdown* dropdown = nullptr;
    std::vector<int> changes;

    // The dropdown's centre `y` above the canvas's middle.
    explicit DropdownScreen(int y = 0) {
        std::string layout = kLayout;
        const std::string at = R"("anchoredPosition": [0, 0])";
        layout.replace(layout.find(at), at.size(), R"("anchoredPosition": [0, )" + std::to_string(y) + "]");
        testsupport::WriteFile(dir / "Prefab/UI/Choice.json", layout);
        testsupport::TestAppOptions options;
        options.dataFolder = dir.Path();
        app = std::make_unique<testsupport::TestApp>(options);
        GameObject* screen = app->Runtime().Layouts().Instantiate("Prefab/UI/Choice");
        dropdown = screen->Find("Choice")->GetComponent<engine::Dropdown>();
        dropdown->onValueChanged.AddListener([this](int v) { changes.push_back(v); });
        app->Step(0.01);
    }
    void Click(glm::vec2 at) {
        app->Runtime().Pointer().PushMouseButton(0, true, at);
        app->Step(0.01);
        app->Runtime().Pointer().PushMouseButton(0, false, at);
        app->Step(0.01);
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> out;
        GameObject* list = dropdown->List();
        GameObject* content = list ? list->Find("Content") : nullptr;
        if (!content) return out;
        for (GameObject* item : content->children()) {
            if (!item->activeSelf() || item->IsDestroyed()) continue;
            const auto* toggle = item->GetComponent<engine::Toggle>();
            const auto* label = item->Find("Item Label")->GetComponent<engine::Text>();
            out.push_back(label->text() + (toggle->isOn() ? " *" : ""));
        }
        return out;
    }
    std::string Caption() const {
        return dropdown->gameObject().Find("Label")->GetComponent<engine::Text>()->text();
    }
    // The screen's span in y of the open list, or of its item i, as drawn.
    struct Span {
        float lo = 0, hi = 0;
    };
    static Span SpanOf(const GameObject& o) {
        glm::vec3 c[4];
        o.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
        return {c[0].y, c[1].y};
    }
    Span ListSpan() const { return SpanOf(*dropdown->List()); }
    Span ItemSpan(int i) const {
        GameObject* content = dropdown->List()->Find("Content");
        int n = 0;
        for (GameObject* item : content->children()) {
            if (!item->activeSelf() || item->IsDestroyed()) continue;
            if (n++ == i) return SpanOf(*item);
        }
        return {};
    }
    void Key(int code) {
        engine::KeyEvent e;
        e.keyCode = code;
        app->Runtime().Keys().Push(e);
        app->Step(0.01);
    }
    void Wheel(glm::vec2 at, float notches) {
        app->Runtime().Pointer().PushMouseMove(at);
        app->Runtime().Pointer().PushWheel({0, notches});
        app->Step(0.01);
    }
};

TEST(Dropdown, OpensAListOfItemsAndAClickOnOneChoosesIt) {
    DropdownScreen s;
    EXPECT_EQ(s.Caption(), "Kit A");
    EXPECT_FALSE(s.dropdown->templateObject->activeSelf()) << "the template is a model, never shown";
    s.Click({960, 540});
    ASSERT_TRUE(s.dropdown->IsExpanded());
    EXPECT_EQ(s.Items(), (std::vector<std::string>{"Default", "Kit A *", "Kit B"}));

    s.Click({960, 385});  // on the third item
    EXPECT_FALSE(s.dropdown->IsExpanded());
    EXPECT_EQ(s.dropdown->value(), 2);
    EXPECT_EQ(s.changes, (std::vector<int>{2}));
    EXPECT_EQ(s.Caption(), "Kit B");
    EXPECT_EQ(s.dropdown->List(), nullptr);
    EXPECT_EQ(s.app->Runtime().Find("Dropdown List"), nullptr) << "the list is gone at the end of the frame";

    // The current item again: the value stays and nothing is raised, but the list closes.
    s.Click({960, 540});
    EXPECT_EQ(s.Items(), (std::vector<std::string>{"Default", "Kit A", "Kit B *"}));
    s.Click({960, 385});
    EXPECT_FALSE(s.dropdown->IsExpanded());
    EXPECT_EQ(s.changes, (std::vector<int>{2}));

    // A click outside the list closes it and chooses nothing, even over another target.
    s.Click({960, 540});
    s.Click({100, 100});
    EXPECT_FALSE(s.dropdown->IsExpanded());
    EXPECT_EQ(s.dropdown->value(), 2);

    // The runtime goes away with the list open: the list and the dropdown part cleanly.
    s.Click({960, 540});
    EXPECT_TRUE(s.dropdown->IsExpanded());
}

TEST(Dropdown, ValueFromCodeRaisesOnlyOnChangeAndMovesTheMark) {
    DropdownScreen s;
    s.Click({960, 540});
    s.dropdown->SetValue(1);
    EXPECT_TRUE(s.changes.empty()) << "the same value raises nothing";
    s.dropdown->SetValue(0);
    EXPECT_EQ(s.changes, (std::vector<int>{0}));
    EXPECT_EQ(s.Items(), (std::vector<std::string>{"Default *", "Kit A", "Kit B"}));
    s.dropdown->SetValueWithoutNotify(2);
    EXPECT_EQ(s.changes, (std::vector<int>{0}));
    EXPECT_EQ(s.Caption(), "Kit B");

    // Clearing and re-adding options keeps the index; an open list shows the new options.
    s.dropdown->ClearOptions();
    s.dropdown->AddOptions({"One", "Two", "Three", "Four"});
    EXPECT_EQ(s.dropdown->value(), 2);
    EXPECT_EQ(s.Caption(), "Three");
    s.Click({960, 540});
    EXPECT_EQ(s.Items(), (std::vector<std::string>{"One", "Two", "Three *", "Four"}));
    s.Click({960, 335});  // the fourth item, below where the template ends
    EXPECT_EQ(s.dropdown->value(), 3);

    // Going away with its list open takes the list along.
    s.Click({960, 540});
    ASSERT_NE(s.dropdown->List(), nullptr);
    s.app->Runtime().Destroy(s.dropdown->gameObject());
    EXPECT_EQ(s.app->Runtime().Find("Dropdown Popup"), nullptr);
}

TEST(Dropdown, AListThatWouldLeaveTheCanvasOpensOnTheOtherSideOrScrolls) {
    struct Case {
        int y;  // the dropdown's centre above the middle
        int options;
        float lo, hi;  // where the open list stands
        bool scrolls;
        const char* why;
    };
    const Case cases[] = {
        {0, 3, 360, 510, false, "room below: it hangs below as designed"},
        {0, 2, 410, 510, false, "as tall as its items"},
        {-420, 3, 150, 300, false, "near the bottom it opens upwards"},
        {420, 3, 780, 930, false, "near the top it hangs below"},
        {0, 30, 0, 510, true, "too many for either side: the larger side, scrolled"},
        {-300, 30, 270, 1080, true, "the side above is the larger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DropdownScreen s(c.y);
        std::vector<std::string> options;
        for (int i = 0; i < c.options; ++i) options.push_back("Item " + std::to_string(i));
        s.dropdown->ClearOptions();
        s.dropdown->AddOptions(options);
        s.dropdown->SetValueWithoutNotify(0);
        const glm::vec2 dropdown{960, 540.0f + static_cast<float>(c.y)};
        s.Click(dropdown);
        ASSERT_TRUE(s.dropdown->IsExpanded());
        EXPECT_NEAR(s.ListSpan().lo, c.lo, 0.5f);
        EXPECT_NEAR(s.ListSpan().hi, c.hi, 0.5f);

        // The last item by the mouse: the wheel brings it into the list first where it scrolls.
        const int last = c.options - 1;
        for (int turn = 0; turn < 100 && s.ItemSpan(last).lo < s.ListSpan().lo - 0.5f; ++turn)
            s.Wheel({960, (s.ListSpan().lo + s.ListSpan().hi) / 2}, -1);
        EXPECT_GE(s.ItemSpan(last).lo, s.ListSpan().lo - 0.5f);
        EXPECT_EQ(s.ItemSpan(0).hi > s.ListSpan().hi + 0.5f, c.scrolls) << "the first item scrolled out";
        s.Click({960, (s.ItemSpan(last).lo + s.ItemSpan(last).hi) / 2});
        EXPECT_FALSE(s.dropdown->IsExpanded());
        EXPECT_EQ(s.dropdown->value(), last);

        // And back to the first by the keys: each Up moves the mark and keeps it in view.
        s.Click(dropdown);
        ASSERT_TRUE(s.dropdown->IsExpanded());
        for (int i = 0; i < last; ++i) s.Key(engine::KeyCodes::UpArrow);
        EXPECT_EQ(s.dropdown->Highlighted(), 0);
        EXPECT_LE(s.ItemSpan(0).hi, s.ListSpan().hi + 0.5f);
        EXPECT_EQ(s.Items().front(), "Item 0 *");
        s.Key(engine::KeyCodes::UpArrow);
        EXPECT_EQ(s.dropdown->Highlighted(), 0) << "no further than the first";
        s.Key(engine::KeyCodes::Return);
        EXPECT_FALSE(s.dropdown->IsExpanded());
        EXPECT_EQ(s.dropdown->value(), 0);
    }
}

TEST(Dropdown, TheOpenListKeepsItsKeysFromTheScreenBelow) {
    DropdownScreen s;
    std::vector<int> screenKeys;
    // A listener added after the canvas's, as the keyboard device is.
    s.app->Runtime().Keys().AddListener([&](const engine::KeyEvent& e) { screenKeys.push_back(e.keyCode); });
    s.Click({960, 540});
    s.Key(engine::KeyCodes::DownArrow);
    EXPECT_EQ(s.dropdown->Highlighted(), 2);
    EXPECT_EQ(s.dropdown->value(), 1) << "moving the mark chooses nothing yet";
    s.Key(engine::KeyCodes::Escape);
    EXPECT_FALSE(s.dropdown->IsExpanded());
    EXPECT_EQ(s.dropdown->value(), 1);
    EXPECT_TRUE(screenKeys.empty()) << "the list used them";
    // Closed, the keys go on to the screen again.
    s.Key(engine::KeyCodes::Escape);
    s.Key(engine::KeyCodes::DownArrow);
    EXPECT_EQ(screenKeys, (std::vector<int>{engine::KeyCodes::Escape, engine::KeyCodes::DownArrow}));
    EXPECT_TRUE(s.changes.empty());
}

}  // namespace
