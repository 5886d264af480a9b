// The dialog: key and pad answers of each type, what each type shows, the queue before and after
// it opens, timed boxes and their timers, and answers that close only the box they answered.
#include <gtest/gtest.h>

#include <variant>

#include "core/Language.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "program/Scenes.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/MessageBox.h"

namespace {

using engine::KeyCodes;
using testsupport::ScreenWorld;

// A box driven in a fresh app for one test. The members are built before the constructor body
// runs, so the app already stands when the queue is opened, and a box passed to Show can come up
// at once. The actions keep a raw pointer to the struct, so it must stay in place and outlive the
// answers.
struct Dialogs {
    Dialogs() { MessageBox::EnableShow(); }
    // Queues a box whose answers are written down as "<title>:yes" and "<title>:no".
    void Show(const std::string& title, MessageBoxType type = MessageBoxType::YesOrNo, float delayHide = 0) {
        MsgData msg;
        msg.title = title;
        msg.des = "text of " + title;
        msg.type = type;
        msg.delayHide = delayHide;
        // The title is captured by copy because the parameter is gone by the time the answer
        // comes. Show("A") answered with Return leaves "A:yes" in answers.
        msg.confirm = [this, title] { answers.push_back(title + ":yes"); };
        msg.cancel = [this, title] { answers.push_back(title + ":no"); };
        // Without a panel the request is dropped here. Box() makes no such test, so the helpers
        // below need a live panel.
        if (MessageBox* box = MessageBox::Instance()) box->Show(std::move(msg));
    }
    MessageBox& Box() { return *MessageBox::Instance(); }
    bool Open() { return Box().gameObject().activeSelf(); }
    // The title of the box on screen, "" when none is.
    std::string Showing() { return Open() ? Box().m_TitleText->text() : ""; }
    // A path that finds nothing reads as off, so an expected true also proves the part exists,
    // while an expected false does not.
    bool On(const char* path) {
        engine::GameObject* o = Box().gameObject().Find(path);
        return o && o->activeSelf();
    }
    testsupport::ScreenTestApp app;
    std::vector<std::string> answers;
};

// Wrapping the code in its own type keeps key and pad apart in the variant, and lets a table row
// say which of the two it means.
struct Key {
    int code;
};
struct Pad {
    EPad pad;
};
using Input = std::variant<Key, Pad>;

// The variant holds one alternative, so one of the two lookups gives null and a single input is
// sent. The step after it puts the inputs of a sequence in separate steps: Right has moved the
// highlight before Return comes.
void Press(testsupport::ScreenTestApp& app, const Input& in) {
    if (const auto* k = std::get_if<Key>(&in)) ScreenWorld::Key(k->code);
    if (const auto* p = std::get_if<Pad>(&in)) ScreenWorld::Pad(p->pad);
    app.Step();
}

TEST(MessageBox, KeysAndPadsAnswerEachType) {
    using T = MessageBoxType;
    struct Case {
        T type;
        std::vector<Input> inputs;
        const char* answer;  // "" when the box stays open
        const char* why;
    };
    // Each row starts from a new box, so its inputs are the whole story: in the second row Right
    // moves the highlight off confirm, Return answers there, and answers must hold "A:no".
    const Case cases[] = {
        {T::YesOrNo, {Key{KeyCodes::Return}}, "yes", "the confirm button starts highlighted"},
        {T::YesOrNo, {Key{KeyCodes::RightArrow}, Key{KeyCodes::Return}}, "no", "Right then Return cancels"},
        {T::YesOrNo,
         {Key{KeyCodes::RightArrow}, Key{KeyCodes::LeftArrow}, Key{KeyCodes::Return}},
         "yes",
         "back left"},
        {T::YesOrNo, {Key{KeyCodes::JoystickButton0}}, "yes", "the first joystick button is Return"},
        {T::YesOrNo, {Key{KeyCodes::Escape}}, "no", "Escape cancels"},
        {T::YesOrNo, {Pad{EPad::SD}}, "yes", "the snare confirms"},
        {T::YesOrNo, {Pad{EPad::BD}}, "no", "the bass drum cancels"},
        {T::YesOrNo, {Pad{EPad::HH}, Key{'a'}}, "", "other pads and keys do nothing"},
        {T::Done,
         {Key{KeyCodes::RightArrow}, Key{KeyCodes::Return}},
         "yes",
         "one button: the selection plays no part"},
        {T::Done, {Key{KeyCodes::Escape}}, "no", "Escape cancels every type"},
        {T::Done, {Pad{EPad::BD}}, "", "the bass drum cancels only a yes/no box"},
        {T::Done, {Pad{EPad::SD}}, "yes", ""},
        {T::None, {Key{KeyCodes::Return}}, "yes", "no buttons, still answered"},
        {T::None, {Key{KeyCodes::Escape}}, "no", ""},
        {T::None, {Pad{EPad::SD}}, "yes", ""},
        {T::Quorrel,
         {Key{KeyCodes::RightArrow}, Key{KeyCodes::Return}},
         "yes",
         "the code picture's one button"},
        {T::Quorrel, {Pad{EPad::BD}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Some rows have an empty reason, so the type number is traced too and a failure can still
        // be placed.
        SCOPED_TRACE(static_cast<int>(c.type));
        Dialogs d;
        d.Show("A", c.type);
        // A failed ASSERT leaves the whole test, not just the row, since without the box on screen
        // the inputs would prove nothing.
        ASSERT_EQ(d.Showing(), "A");
        for (const auto& in : c.inputs) Press(d.app, in);
        // Tests the first character: "" starts with its terminator and counts as false, which
        // picks the branch for a box that stays open.
        if (*c.answer) {
            // Comparing the whole list also catches an answer given twice or both actions run for
            // one input.
            EXPECT_EQ(d.answers, std::vector<std::string>{std::string("A:") + c.answer});
            EXPECT_FALSE(d.Open());
            // While a box shows, its name is at the front of the stack, as the next test checks;
            // after the last answer it has to be at the back.
            EXPECT_TRUE(ScreenWorld::Stack().back() == "MessageBox") << "gave up the focus";
        } else {
            EXPECT_TRUE(d.answers.empty());
            EXPECT_EQ(d.Showing(), "A");
        }
    }
}

TEST(MessageBox, EachTypeShowsItsPartsAndItsHint) {
    using T = MessageBoxType;
    struct Case {
        T type;
        bool yesNo, done, des, des2, qr;
        float desY;
        const char* hint;
        int selected;  // the highlight that is on
    };
    // The last column is an index into m_SelectedPic: 0 is lit when a yes/no box opens, Right
    // moves it to 1, and Done uses 2. The text height is 0 without buttons and 18 in the rows that
    // have them.
    const Case cases[] = {
        {T::None, false, false, true, false, false, 0, "确定 [军鼓]", 0},
        {T::YesOrNo, true, false, true, false, false, 18, "确定 [军鼓]    取消 [底鼓]", 0},
        {T::Done, false, true, true, false, false, 18, "确定 [军鼓]", 2},
        {T::Quorrel, false, true, false, true, true, 18, "确定 [军鼓]", 0},
    };
    Dialogs d;
    // One after the other in one dialog, so each also shows what the one before left behind.
    for (const auto& c : cases) d.Show("box" + std::to_string(static_cast<int>(c.type)), c.type);
    // All four boxes are queued by now and the first is on screen. The Escape that ends each pass
    // brings up the next, so the pass and the box match only while the queue keeps its order.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        MessageBox& box = d.Box();
        EXPECT_EQ(box.m_CurType, c.type);
        EXPECT_EQ(d.On("Panel/YesOrNo"), c.yesNo);
        EXPECT_EQ(d.On("Panel/Done"), c.done);
        EXPECT_EQ(d.On("Panel/Des"), c.des);
        EXPECT_EQ(d.On("Panel/Des2"), c.des2);
        EXPECT_EQ(d.On("Panel/QRCode"), c.qr);
        EXPECT_FLOAT_EQ(box.m_DesText->rectTransform()->anchoredPosition.y, c.desY);
        EXPECT_EQ(box.m_DesText->text(), "text of box" + std::to_string(static_cast<int>(c.type)));
        // Both text fields are filled whatever the type; the type decides which of the two is
        // switched on.
        EXPECT_EQ(box.m_DesText2->text(), box.m_DesText->text());
        // Checks all three flags, so one left on by the box before fails: Done leaves 2 lit, and
        // the code picture's box after it must show 0 alone.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(box.m_SelectedPic[i]->activeSelf(), i == c.selected) << i;
        engine::GameObject* bar = box.gameObject().Find("ShortcutPads");
        ASSERT_TRUE(bar && bar->activeSelf());
        EXPECT_EQ(bar->GetComponentInChildren<engine::Text>(true)->text(), c.hint);
        EXPECT_EQ(ScreenWorld::Stack().front(), "MessageBox");
        // Comes after the checks on purpose of order: it moves the yes/no highlight to 1, and the
        // Done box that follows must not inherit it.
        Press(d.app, Key{KeyCodes::RightArrow});
        if (c.type == T::Done) {
            EXPECT_TRUE(box.m_SelectedPic[2]->activeSelf()) << "Done keeps its one highlight";
        }
        if (c.type == T::YesOrNo) {
            EXPECT_TRUE(box.m_SelectedPic[1]->activeSelf());
        }
        Press(d.app, Key{KeyCodes::Escape});
    }
    // Every box also got a Right and an Escape, so those eight presses must add no Click1 of their
    // own.
    EXPECT_EQ(d.app.World().SoundCount("Click1"), 4) << "once for each box shown";
    EXPECT_FALSE(d.Open());
}

TEST(MessageBox, TheHintAndButtonsReadInEnglishInTheEnglishInterface) {
    Dialogs d;
    // Set before the first request because the hint is written when a box is shown, and "two"
    // comes up within the Show call.
    Language::Instance()->currentLanguage = LANGUAGE::English;
    d.Show("two", MessageBoxType::YesOrNo);
    d.Show("one", MessageBoxType::Done);
    d.app.Step();  // the button labels take their language texts when they start
    engine::GameObject* bar = d.Box().gameObject().Find("ShortcutPads");
    ASSERT_NE(bar, nullptr);
    // Fetched once and read again after the next box and after the language change, so the hint
    // must be rewritten in the same text object, not replaced.
    const auto* hint = bar->GetComponentInChildren<engine::Text>(true);
    EXPECT_EQ(hint->text(), "OK [Snare]    Cancel [Bass drum]");
    EXPECT_EQ(d.Box().gameObject().Find("Panel/YesOrNo/No/Text")->GetComponent<engine::Text>()->text(),
              "Cancel");
    Press(d.app, Key{KeyCodes::Escape});
    EXPECT_EQ(d.Showing(), "one");
    EXPECT_EQ(hint->text(), "OK [Snare]");
    // A language change while the box shows redraws the hint in the other language.
    Language::Instance()->SetCurrentLanguageValue(LANGUAGE::Chinese);
    // No step lies between the change and this check: the hint has to be redrawn within the
    // setter's call.
    EXPECT_EQ(hint->text(), "确定 [军鼓]");
}

TEST(MessageBox, TheFontSizeAndTextsAreTheCallersAsTheyAre) {
    Dialogs d;
    // The braces, the percent sign and the colour tags would change or vanish if the texts went
    // through formatting or rich text. Both actions are null, and 44 is the font size checked
    // below.
    MessageBox::Show("Title {0} %s", "<color=red>a</color>", MessageBoxType::Done, nullptr, nullptr, 44);
    MessageBox& box = d.Box();
    EXPECT_EQ(box.m_TitleText->text(), "Title {0} %s");
    EXPECT_EQ(box.m_DesText->text(), "<color=red>a</color>");
    EXPECT_FALSE(box.m_DesText->settings().richText) << "outside text is drawn as plain text";
    EXPECT_FLOAT_EQ(box.m_DesText->settings().fontSize, 44);
    Press(d.app, Key{KeyCodes::Return});
    EXPECT_FALSE(d.Open()) << "no action: the answer only closes the box";
}

TEST(MessageBox, OutsideValuesCannotAddLinesOrFillTheBox) {
    Dialogs d;
    // Holds a carriage return and an escape character. In the box each must appear as visible
    // characters, \r as a backslash and an r, while a line feed is kept.
    const std::string name = "bad\rname\x1B[2J.dtx";
    // The tail is 1,048,576 letters long, so the text has to be cut, and the lines before it show
    // that the cut falls at the end.
    MessageBox::Show("Error " + name, "first line\nentry " + name + "\n" + std::string(1 << 20, 'x'),
                     MessageBoxType::Done);
    MessageBox& box = d.Box();
    EXPECT_EQ(box.m_TitleText->text(), "Error bad\\rname\\x1b[2J.dtx");
    const std::string shown = box.m_DesText->text();
    EXPECT_TRUE(shown.starts_with("first line\nentry bad\\rname\\x1b[2J.dtx\n")) << "own line breaks stay";
    // The mark at the cut is an ellipsis of three bytes in UTF-8, so the result may run slightly
    // past the limit; the 8 leaves room for it.
    EXPECT_LE(shown.size(), MessageBox::kMaxTextBytes + 8);
    EXPECT_TRUE(shown.ends_with("\xE2\x80\xA6")) << "the cut is marked";
    Press(d.app, Key{KeyCodes::Return});
}

TEST(MessageBox, RequestsWaitForTheQueueToOpenAndShowOneAtATime) {
    // Uses the bare app because the Dialogs constructor would open the queue, and the first half
    // needs it closed.
    testsupport::ScreenTestApp app;
    std::vector<std::string> answers;
    auto show = [&](const std::string& title) {
        MessageBox::Show(title, "", MessageBoxType::Done, [&answers, title] { answers.push_back(title); });
    };
    show("A");
    show("B");
    MessageBox* box = MessageBox::Instance();
    ASSERT_NE(box, nullptr);
    // A full second passes, so a box that merely opens some frames late would be caught as well.
    app.StepFor(1);
    EXPECT_FALSE(box->gameObject().activeSelf()) << "nothing shows before the queue opens";
    ScreenWorld::Key(KeyCodes::Return);
    // Return with nothing on screen must not answer A, which is still waiting in the queue.
    EXPECT_TRUE(answers.empty());

    MessageBox::EnableShow();
    // Read straight after the call: opening the queue shows the first waiting box without a step
    // from the test.
    EXPECT_EQ(box->m_TitleText->text(), "A");
    show("C");  // made while A shows
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        // Each Return must answer one box and bring up the next before the loop comes round, so
        // the titles read are A, B, C although C was queued while A showed.
        ASSERT_TRUE(box->gameObject().activeSelf());
        seen.push_back(box->m_TitleText->text());
        ScreenWorld::Key(KeyCodes::Return);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));
    // Equal lists mean that each action ran once, in order, and belonged to the box on screen at
    // the time.
    EXPECT_EQ(answers, seen);
    EXPECT_FALSE(box->gameObject().activeSelf());
    EXPECT_TRUE(MessageBox::m_MessageList.empty());

    // An answer with the queue empty only hides the panel.
    box->Show();
    ScreenWorld::Key(KeyCodes::Return);
    EXPECT_FALSE(box->gameObject().activeSelf());
    // Still three: the action of C, the last box answered, must not run again for a panel shown
    // without a request.
    EXPECT_EQ(answers.size(), 3u);
}

TEST(MessageBox, ARequestMadeBeforeThereIsACanvasWaitsForThePanel) {
    testsupport::ScreenTestApp app;
    // Takes away the canvas the app came with, so that the request below finds no panel.
    app.Runtime().Destroy(app.World().MainCanvas());
    app.Step();
    MessageBox::Show("早", "before the main scene", MessageBoxType::Done);
    EXPECT_EQ(app.Runtime().Find("MessageBox"), nullptr);
    // The list belongs to the class and not to a panel, which is how a request can wait while no
    // panel exists.
    EXPECT_EQ(MessageBox::m_MessageList.size(), 1u);
    program::CreateMainCanvas(app.Runtime());
    MessageBox::EnableShow();
    // Looked up after the new canvas is made, since any panel from the old canvas is gone.
    MessageBox* box = MessageBox::Instance();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->gameObject().activeSelf());
    EXPECT_EQ(box->m_TitleText->text(), "早");
}

TEST(MessageBox, TimedBoxesCloseThemselvesAndLateTimersCloseNothing) {
    {
        SCOPED_TRACE("a timed box closes after its time without an answer");
        Dialogs d;
        d.Show("A", MessageBoxType::Done, 3);
        d.Show("B", MessageBoxType::Done);
        // 2.9 and then 0.2 make 3.1 seconds, so the two checks stand on either side of the 3
        // second limit.
        d.app.StepFor(2.9);
        EXPECT_EQ(d.Showing(), "A");
        d.app.StepFor(0.2);
        EXPECT_EQ(d.Showing(), "B");
        // Running out of time counts as neither yes nor no, so neither action of A may run.
        EXPECT_TRUE(d.answers.empty());
    }
    {
        SCOPED_TRACE("answered early, its timer is gone");
        Dialogs d;
        d.Show("A", MessageBoxType::Done, 3);
        d.Show("B", MessageBoxType::Done);
        d.app.StepFor(1);
        Press(d.app, Key{KeyCodes::Return});
        EXPECT_EQ(d.Showing(), "B");
        // Six seconds in all, well past the 3 of A. B was queued with a delay of 0, which sets no
        // time limit, so anything that closes it here is a leftover of A.
        d.app.StepFor(5);
        EXPECT_EQ(d.Showing(), "B");
    }
    {
        SCOPED_TRACE("a box shown twice has two timers; the earlier never closes the next box");
        Dialogs d;
        d.Show("A", MessageBoxType::Done, 3);
        d.Show("B", MessageBoxType::Done);
        d.app.StepFor(0.5);
        MessageBox::EnableShow();  // opened again (the welcome panel does it): A is shown again
        d.app.StepFor(0.5);
        // A was shown at 0 and again at 0.5, so its timers would fall due at about 3 and 3.5. The
        // answer comes at about 1, and the 5 seconds after it cover both.
        Press(d.app, Key{KeyCodes::Escape});
        EXPECT_EQ(d.answers, std::vector<std::string>{"A:no"});
        d.app.StepFor(5);
        EXPECT_EQ(d.Showing(), "B");
    }
}

TEST(MessageBox, AnAnswerClosesOnlyTheBoxItAnswered) {
    Dialogs d;
    // Filled by hand because the actions made by Dialogs::Show just record, and here the action
    // has to act on the box.
    MsgData first;
    first.title = "A";
    first.type = MessageBoxType::YesOrNo;
    // Against the callers' rule: the action closes the box itself, and queues another.
    first.confirm = [&d] {
        d.answers.push_back("A:yes");
        // Closes A from inside its own answer, which lets B come up while that answer is still
        // being handled. A close aimed at whatever is on screen would then take B away unanswered.
        d.Box().Hide();
        d.Show("C", MessageBoxType::Done);
    };
    d.Box().Show(std::move(first));
    d.Show("B", MessageBoxType::Done);
    Press(d.app, Pad{EPad::SD});
    EXPECT_EQ(d.Showing(), "B") << "the answer of A does not close B as well";
    Press(d.app, Pad{EPad::SD});
    EXPECT_EQ(d.Showing(), "C") << "a box queued by an action follows the ones before it";
    Press(d.app, Pad{EPad::SD});
    // C was queued while A was being answered, but B was already waiting, so C comes last.
    EXPECT_EQ(d.answers, (std::vector<std::string>{"A:yes", "B:yes", "C:yes"}));
    EXPECT_FALSE(d.Open());
}

TEST(MessageBox, ButtonsAnswerByTouch) {
    Dialogs d;
    d.Show("A", MessageBoxType::YesOrNo);
    d.Show("B", MessageBoxType::Done);
    // The click on No ends A and puts B on screen, so the Done button clicked next already belongs
    // to B.
    d.app.World().Click(d.Box().m_ButtonNo->gameObject());
    EXPECT_EQ(d.answers, std::vector<std::string>{"A:no"});
    d.app.World().Click(d.Box().m_ButtonDone->gameObject());
    EXPECT_EQ(d.answers, (std::vector<std::string>{"A:no", "B:yes"}));
}

}  // namespace
