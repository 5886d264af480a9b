// Text fields: a click gives the focus and a click elsewhere takes it away; typed text (the
// window layer's text input) goes in at the caret only while focused; Backspace and Delete take
// out whole characters, the arrows move the caret, Return submits; control characters, broken
// UTF-8 and text past the limit stay out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/EventSystem.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/InputField.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "engine/input/PointerInput.h"
#include "support/TestApp.h"

namespace {

using engine::GameObject;
using engine::KeyCodes;
using engine::RectTransform;

// One text field on a canvas, driven through the runtime's pointer and key queues as real input
// would be. The box is 400x60 in the middle of a 1920x1080 screen, so it spans x 760 to 1160 and y
// 510 to 570: a click at (960, 540) hits it and one at (100, 100) misses.
struct SearchBox {
    testsupport::TestApp app;
    engine::InputField* field = nullptr;
    engine::Text* shown = nullptr;
    // All three listeners write to this one log, so a test can check the order between different
    // events as well as their texts.
    std::vector<std::string> events;

    // The listeners capture this, so a SearchBox has to stay where it was built; copying or moving
    // it would leave them writing to the old object. The closing step runs a frame before the
    // first click.
    SearchBox() {
        auto& rt = app.Runtime();
        GameObject& root = rt.CreateObject("MainCanvas");
        root.AddComponent<RectTransform>();
        root.AddComponent<engine::Canvas>();
        GameObject& box = rt.CreateObject("SongName", &root);
        box.AddComponent<RectTransform>().sizeDelta = {400, 60};
        box.AddComponent<engine::Image>();
        field = &box.AddComponent<engine::InputField>();
        GameObject& label = rt.CreateObject("Text", &box);
        label.AddComponent<RectTransform>().StretchToParent();
        shown = &label.AddComponent<engine::Text>();
        field->textComponent = shown;
        field->onValueChanged.AddListener([this](const std::string& t) { events.push_back("changed " + t); });
        field->onEndEdit.AddListener([this](const std::string& t) { events.push_back("end " + t); });
        field->onSubmit.AddListener([this](const std::string& t) { events.push_back("submit " + t); });
        app.Step(0.01);
    }
    // Press and release go in separate frames, so the field sees the button held for one frame
    // before it comes up.
    void Click(glm::vec2 at) {
        app.Runtime().Pointer().PushMouseButton(0, true, at);
        app.Step(0.01);
        app.Runtime().Pointer().PushMouseButton(0, false, at);
        app.Step(0.01);
    }
    // The whole string is pushed at once and handled in one frame, which is why a Type call that
    // is accepted logs a single change.
    void Type(const std::string& utf8) {
        app.Runtime().Pointer().PushText(utf8);
        app.Step(0.01);
    }
    void Key(int code) {
        app.Runtime().Keys().Push({code});
        app.Step(0.01);
    }
};

TEST(InputField, TakesTypedTextOnlyWhileFocused) {
    SearchBox s;
    s.Type("ignored");
    EXPECT_EQ(s.field->text(), "") << "not focused yet";
    s.Click({960, 540});
    ASSERT_TRUE(s.field->isFocused());
    EXPECT_EQ(s.app.Runtime().Events().selected(), &s.field->gameObject());
    s.Type("ab");
    s.Type("中文");
    EXPECT_EQ(s.field->text(), "ab中文");
    EXPECT_EQ(s.field->caretPosition(), 4u) << "counted in characters, not bytes";
    EXPECT_EQ(s.shown->text(), "ab中文") << "the text component shows it";

    // No Return was pressed, so losing the focus logs an end without a submit.
    s.Click({100, 100});
    EXPECT_FALSE(s.field->isFocused()) << "a press elsewhere takes the focus";
    s.Type("x");
    EXPECT_EQ(s.field->text(), "ab中文");
    // Each change carries the whole text, not the part just added. The text typed before and after
    // the focus logs nothing.
    EXPECT_EQ(s.events, (std::vector<std::string>{"changed ab", "changed ab中文", "end ab中文"}));
}

TEST(InputField, EditsAtTheCaret) {
    struct Case {
        std::vector<std::string> typed;  // text, or a key: "<bs>", "<del>", "<left>", "<right>"
        std::string text;
        size_t caret;
        const char* why;
    };
    // In the second case abc leaves the caret at 3, two lefts bring it to 1, and X goes in there,
    // giving aXbc with the caret at 2. The broken UTF-8 literal is split before its b because a
    // hex escape would otherwise take that letter as another digit.
    const Case cases[] = {
        {{"ab中", "<bs>"}, "ab", 2, "backspace takes a whole character"},
        {{"abc", "<left>", "<left>", "X"}, "aXbc", 2, "typed at the caret"},
        {{"abc", "<left>", "<left>", "<del>"}, "ac", 1, "delete takes the one after the caret"},
        {{"ab", "<bs>", "<bs>", "<bs>"}, "", 0, "backspace on nothing does nothing"},
        {{"ab", "<right>", "<del>"}, "ab", 2, "the caret stops at the end"},
        {{"a\tb\nc\x7f"}, "abc", 3, "control characters stay out"},
        {{"a\xff\xfe"
          "b"},
         "ab",
         2,
         "broken UTF-8 stays out"},
        {{"12345678"}, "123456", 6, "no more than the limit"},
    };
    // Every case builds its own field, so text, caret and focus never carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SearchBox s;
        s.field->characterLimit = 6;
        s.Click({960, 540});
        for (const auto& t : c.typed) {
            // Only an exact match counts as a key; any other string is typed as it stands.
            if (t == "<bs>") {
                s.Key(KeyCodes::Backspace);
            } else if (t == "<del>") {
                s.Key(KeyCodes::Delete);
            } else if (t == "<left>") {
                s.Key(KeyCodes::LeftArrow);
            } else if (t == "<right>") {
                s.Key(KeyCodes::RightArrow);
            } else {
                s.Type(t);
            }
        }
        EXPECT_EQ(s.field->text(), c.text);
        EXPECT_EQ(s.field->caretPosition(), c.caret);
    }
}

TEST(InputField, ReturnSubmitsAndEndsTheEdit) {
    SearchBox s;
    s.Click({960, 540});
    s.Type("drum");
    s.Key(KeyCodes::Return);
    EXPECT_FALSE(s.field->isFocused());
    // Submit comes before end, and both carry the final text.
    EXPECT_EQ(s.events, (std::vector<std::string>{"changed drum", "submit drum", "end drum"}));
    s.Key(KeyCodes::Backspace);
    EXPECT_EQ(s.field->text(), "drum") << "keys reach no field once the edit ended";
    s.field->interactable = false;
    s.Click({960, 540});
    EXPECT_FALSE(s.field->isFocused()) << "a field that is not interactable takes no focus";
}

}  // namespace
