// The dropdown's pop-up list, made from a layout as a screen would have it: one item per option
// copied from the template, labelled and with the current one marked; a click on an item chooses
// it and closes the list, a click outside only closes it; the value set from code moves the mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/PointerInput.h"
#include "engine/layout/LayoutLibrary.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;

// A 300x60 dropdown in the middle of a 1920x1080 canvas; its template hangs below it, and each
// item is 50 high: item i spans y 460 - 50i to 510 - 50i on the screen.
constexpr const char* kLayout = R"({"format": "chipfall-layout", "root": {
    "name": "Screen", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
    "children": [{"name": "Choice",
        "components": [{"type": "RectTransform", "sizeDelta": [300, 60]}, {"type": "Image"},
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

    DropdownScreen() {
        testsupport::WriteFile(dir / "Prefab/UI/Choice.json", kLayout);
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

}  // namespace
