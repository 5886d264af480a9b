// A screen's action table: which row answers a key or a pad (modifiers, conditions, first row
// wins, nothing for an unknown input), and the hint bar text made from its hinted pad rows in
// both interface languages, following a language change while it shows.
#include <gtest/gtest.h>

#include "core/Language.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "support/ScreenTestApp.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/DialogPads.h"
#include "ui/framework/KeyActions.h"

namespace {

using engine::KeyCodes;
using ui::KeyActions;

// Feeds hand-made events to action tables and compares what ran with what should have run.
// HandleKey and HandlePad report whether a row acted, and the actions write into captured
// variables, so both the answer and the effect are checked. The hint tests read HintText under
// each language and condition, and the last one follows the same text through a panel to its hint
// bar. The interface language sits in a singleton that outlives a test, so the tests that change
// it put Chinese back at the end.
STInputEvent KeyEvent(int code, bool shift = false, bool control = false) {
    STInputEvent e;
    e.Note = code;
    e.Shift = shift;
    e.Control = control;
    return e;
}

STInputEvent PadEvent(EPad pad) {
    STInputEvent e;
    e.Pad = pad;
    return e;
}

TEST(KeyActions, TheFirstRowThatAnswersActs) {
    std::string ran;
    bool open = false;
    KeyActions a;
    // The two rows for this key differ only in Shift. Without NoShift the first would also answer
    // the shifted key and the second would never run.
    a.Key('-', [&] { ran = "music down"; }).NoShift();
    a.Key('-', [&] { ran = "drums down"; }).Shift();
    a.Key(KeyCodes::Insert, [&] { ran = "robot"; }).Control();
    // The condition is asked again for each event. It captures open by reference, so a case can
    // switch the row on or off without building a new table.
    a.Key(KeyCodes::Return, [&] { ran = "entry"; }).When([&] { return open; });
    a.Keys({KeyCodes::Escape, KeyCodes::JoystickButton0}, [&] { ran = "back"; });
    a.Key(KeyCodes::Space, [&] { ran = "first"; });
    // A second row for the same key is accepted, but the order of adding decides, so this one
    // stays silent.
    a.Key(KeyCodes::Space, [&] { ran = "second"; });
    a.Pad(EPad::SD, [&] { ran = "snare"; });

    struct Case {
        STInputEvent evt;
        bool isOpen;
        const char* ran;  // "" when no row acts
        const char* why;
    };
    const Case cases[] = {
        {KeyEvent('-'), false, "music down", "Shift up"},
        {KeyEvent('-', true), false, "drums down", "Shift down picks the other row"},
        {KeyEvent('-', false, true), false, "music down",
         "Control does not matter where a row leaves it open"},
        {KeyEvent(KeyCodes::Insert), false, "", "a row that wants Control"},
        {KeyEvent(KeyCodes::Insert, true, true), false, "robot", "Shift does not matter there"},
        {KeyEvent(KeyCodes::Return), false, "", "its condition does not hold"},
        {KeyEvent(KeyCodes::Return), true, "entry", "and now it does"},
        {KeyEvent(KeyCodes::JoystickButton0), false, "back", "each of several keys"},
        {KeyEvent(KeyCodes::Space), false, "first", "the first of two rows"},
        {KeyEvent('q'), false, "", "a key without a row"},
        {KeyEvent(static_cast<int>(EPad::SD)), false, "", "a pad row never answers a key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Cleared for each case, so that a key without a row leaves "" and not the text of the
        // case before.
        ran.clear();
        open = c.isOpen;
        // The return value must agree with the effect: true where the expected text is not empty,
        // false where it is "".
        EXPECT_EQ(a.HandleKey(c.evt), *c.ran != '\0');
        EXPECT_EQ(ran, c.ran);
    }
    ran.clear();
    EXPECT_TRUE(a.HandlePad(PadEvent(EPad::SD)));
    EXPECT_EQ(ran, "snare");
    ran.clear();
    EXPECT_FALSE(a.HandlePad(PadEvent(EPad::BD)));
    // The event carries a key code that has a row but no matching pad, which shows that HandlePad
    // goes by Pad and leaves Note alone.
    STInputEvent keyAsPad = PadEvent(EPad::Unknown);
    keyAsPad.Note = KeyCodes::Space;
    EXPECT_FALSE(a.HandlePad(keyAsPad)) << "a key row never answers a pad";
    EXPECT_EQ(ran, "");
}

TEST(KeyActions, TheDialogRuleConfirmsWithTheSnareAndCancelsWithTheBassDrum) {
    std::vector<std::string> ran;
    KeyActions a;
    ui::ConfirmPad(a, [&] { ran.push_back("confirm"); });
    ui::CancelPad(a, [&] { ran.push_back("cancel"); });
    // The third pad has no row, so three hits leave two entries. A list is used here to show the
    // order and that nothing ran twice.
    for (EPad pad : {EPad::SD, EPad::BD, EPad::HT}) a.HandlePad(PadEvent(pad));
    EXPECT_EQ(ran, (std::vector<std::string>{"confirm", "cancel"}));
}

// The app is a member, so it is built before the constructor body sets the language and is still
// alive when the destructor sets it back.
struct HintWorld {
    HintWorld() { Language::Instance()->currentLanguage = LANGUAGE::Chinese; }
    ~HintWorld() { Language::Instance()->currentLanguage = LANGUAGE::Chinese; }
    testsupport::ScreenTestApp app;
};

TEST(KeyActions, TheHintTextNamesTheHintedPadsThatApplyInTheInterfaceLanguage) {
    HintWorld w;
    bool twoButtons = true;
    KeyActions a;
    a.Key(KeyCodes::Return, [] {});
    ui::ConfirmPad(a, [] {});
    a.Pad(EPad::HH, [] {});  // no hint
    // CancelPad hands back its row, so a condition can be chained on. While it fails, the pad
    // drops out of the hint text as well.
    ui::CancelPad(a, [] {}).When([&] { return twoButtons; });
    a.Pad(EPad::FT, [] {}).Hint("HintRight");
    struct Case {
        LANGUAGE language;
        bool twoButtons;
        const char* text;
    };
    // Entries follow the order of the rows, with four spaces between them. With twoButtons false
    // the English text goes from "OK [Snare]    Cancel [Bass drum]    Right [Floor tom]" to "OK
    // [Snare]    Right [Floor tom]", so no gap stays where Cancel was. The key row and the pad
    // without a hint do not appear.
    const Case cases[] = {
        {LANGUAGE::Chinese, true, "确定 [军鼓]    取消 [底鼓]    右 [三嗵鼓]"},
        {LANGUAGE::Chinese, false, "确定 [军鼓]    右 [三嗵鼓]"},
        {LANGUAGE::English, true, "OK [Snare]    Cancel [Bass drum]    Right [Floor tom]"},
        {LANGUAGE::English, false, "OK [Snare]    Right [Floor tom]"},
    };
    for (const auto& c : cases) {
        // The table is not rebuilt between cases: HintText looks up the language and the
        // conditions at each call.
        Language::Instance()->currentLanguage = c.language;
        twoButtons = c.twoButtons;
        EXPECT_EQ(a.HintText(), c.text);
    }
    EXPECT_EQ(KeyActions().HintText(), "") << "a table without hinted pads";
}

TEST(KeyActions, EveryDrumPadHasAHintNameInBothLanguages) {
    HintWorld w;
    // Relies on the drum pads being numbered from 0 without gaps, with other EPad values such as
    // Capture outside that range.
    for (int p = 0; p < kDrumPadCount; ++p) {
        const std::string key = KeyActions::PadHintKey(static_cast<EPad>(p));
        SCOPED_TRACE(key);
        EXPECT_FALSE(Language::Instance()->ChineseDictionary[key].empty());
        EXPECT_FALSE(Language::Instance()->EnglishDictionary[key].empty());
    }
    EXPECT_EQ(KeyActions::PadHintKey(EPad::Capture), "") << "not a drum pad";
}

// A panel whose hint bar comes from its table.
class HintedPanel : public BaseUI {
public:
    void Awake() override {
        BaseUI::Awake();
        ui::ConfirmPad(m_Actions, [] {});
        ui::CancelPad(m_Actions, [] {});
    }
    void Show() override {
        // The text takes effect when the base class shows the panel, so it has to be set before
        // that call. Passing the table and not a finished string is what lets the bar follow the
        // language later.
        SetShortcut(m_Actions);
        BaseUI::Show();
    }
    ui::KeyActions m_Actions;
};

testsupport::ScreenTestOptions WithPanelLayout() {
    testsupport::ScreenTestOptions o;
    o.dataFiles["Prefab/Test/Panel.json"] =
        R"({"format": "chipfall-layout", "root": {"name": "Panel", "components": [{"type": "RectTransform"}]}})";
    return o;
}

TEST(KeyActions, AHintBarFromATableFollowsALanguageChange) {
    testsupport::ScreenTestApp app(WithPanelLayout());
    Language& language = *Language::Instance();
    language.currentLanguage = LANGUAGE::English;
    engine::GameObject* o = BaseUI::CreatePanel<HintedPanel>("Prefab/Test/Panel");
    ASSERT_NE(o, nullptr);
    auto* panel = o->GetComponent<HintedPanel>();
    panel->Show();
    app.Step();
    const auto* text = o->Find("ShortcutPads")->GetComponentInChildren<engine::Text>(true);
    EXPECT_EQ(text->text(), "OK [Snare]    Cancel [Bass drum]");
    language.SetCurrentLanguageValue(LANGUAGE::Chinese);
    // Checked without a Show or a Step in between: the language setter itself has to bring the bar
    // up to date.
    EXPECT_EQ(text->text(), "确定 [军鼓]    取消 [底鼓]");
    EXPECT_EQ(panel->m_ShortcutText.value_or(""), "确定 [军鼓]    取消 [底鼓]") << "the field reads as shown";
    // A plain text set later stays as it is.
    panel->SetShortcut("A [B]");
    // Calls the base version on purpose. The panel's own Show would pass the table again and
    // replace the plain text under test.
    panel->BaseUI::Show();
    // If the bar were still tied to the table, this change would turn it back into the English
    // hints.
    language.SetCurrentLanguageValue(LANGUAGE::English);
    EXPECT_EQ(text->text(), "A [B]");
    language.SetCurrentLanguageValue(LANGUAGE::Chinese);
}

}  // namespace
