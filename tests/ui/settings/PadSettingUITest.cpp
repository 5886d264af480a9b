// The pad tab driven through the real input path: MIDI learn (filters, spacing, device switch,
// cells filling and wrapping, a fourth kit ignored), key learn, sensitivity limits, navigation,
// presets and restore defaults, and the learnt note mapping hits afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/Common.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Sprite.h"
#include "support/InputBusTrace.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/settings/PadSettingUI.h"
#include "ui/settings/SettingsWorld.h"
#include "ui/settings/SystemSettingUI.h"

namespace {

using engine::KeyCodes;
using settingstest::SettingsWorld;
using testsupport::ScreenWorld;

// Positions in m_LeftItemList. They differ from the EPad values that index keyAssign and
// sensitivity, so the tests give row and pad separately.
constexpr int kRowSD = 3;
constexpr int kRowBD = 4;
constexpr int kRowHT = 5;

CKeyAssign MidiSlot(int device, int note) { return {EInputDevice::MidiIn, device, note}; }

// Opens the settings screen on the pad tab and runs one frame before a test touches it. Tests then
// act mostly through world.Key and world.Hit, and read the result from KeyConfig and from the
// rows.
struct PadTab {
    PadTab() {
        MessageBox::EnableShow();
        host = SystemSettingUI::Instance();
        host->Show();
        host->SwitchSetPanel();
        world.app.Step();
        pad = PadSettingUI::Instance();
    }
    // Selects a row with the arrow keys: Down moves from the first row, Right selects in place.
    void SelectRow(int row) {
        // Counts from the first row, so it suits a freshly opened tab: row 3 takes three Downs. A
        // second call would move on from the row selected by then.
        for (int i = 0; i < row; ++i) world.Key(KeyCodes::DownArrow);
        world.Key(KeyCodes::RightArrow);
    }
    // Slot 0 holds the key, slots 1 to 3 the notes of kit 1, and kit 2 starts at slot 4.
    CKeyAssign SlotOf(EPad p, int s) { return KeyConfig::keyAssign[p][s]; }
    // Takes a cell of the row, not a slot of the mapping: cell 0 is the key, and cell 1 shows slot
    // 1 or slot 4 depending on whether kit 1 or kit 2 is current.
    std::string Cell(int row, int slot) { return pad->m_LeftItemList[row].CellText(slot); }

    SettingsWorld world;
    SystemSettingUI* host = nullptr;
    PadSettingUI* pad = nullptr;
};

TEST(PadSetting, TheFirstHitChoosesTheKitAndLaterOnesFillTheVisibleCellsInTurn) {
    struct Case {
        int row;
        EPad pad;
        std::vector<CKeyAssign> before;  // slots 0..3 of the pad before the panel opens
        std::vector<int> notes;          // hits of kit 1 after the one that chooses it
        std::vector<int> slots;          // notes of slots 1..3 afterwards (0: left as it was)
        const char* why;
    };
    // The notes a pad already has decide how many cells are visible, and so where learning wraps.
    // SD has two: 60 goes to slot 1, 61 to slot 2, and 62 back to slot 1, leaving 62 and 61.
    const Case cases[] = {
        {kRowBD,
         EPad::BD,
         {inputtest::Key('b'), MidiSlot(1, 36)},
         {60, 61},
         {61, 0, 0},
         "one visible cell: every note lands there"},
        {kRowSD,
         EPad::SD,
         {inputtest::Key('s'), MidiSlot(1, 38), MidiSlot(1, 40)},
         {60, 61, 62},
         {62, 61, 0},
         "two cells: the third note wraps to the first"},
        {kRowHT,
         EPad::HT,
         {inputtest::Key(0), MidiSlot(1, 48), MidiSlot(1, 50), MidiSlot(1, 52)},
         {70, 71, 72, 73},
         {73, 71, 72},
         "three cells filled in turn, the fourth back to the first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PadTab tab;
        inputtest::SetPad(c.pad, c.before);
        // The tab has already drawn its rows, so the row must be refreshed to show the cells of
        // the new mapping before it is selected.
        tab.pad->RefreshLeftItem2(c.row, 1);
        tab.SelectRow(c.row);
        ASSERT_TRUE(tab.pad->m_LeftItemList[c.row].choose->activeSelf());

        // Note 99 appears in no expected result, so it would stand out if the choosing hit were
        // learnt.
        tab.world.Hit(1, 99);
        EXPECT_EQ(tab.pad->currentMIDI, 1);
        EXPECT_EQ(tab.SlotOf(c.pad, 1), c.before[1]) << "the choosing hit is not learnt";
        for (int note : c.notes) tab.world.Hit(1, note);
        for (int s = 1; s <= 3; ++s) {
            const int want = c.slots[s - 1];
            // Slots given in before must keep their assignment, and those past its end must stay
            // empty: for BD, slots 2 and 3 are compared with CKeyAssign{}.
            if (want == 0) {
                EXPECT_EQ(tab.SlotOf(c.pad, s),
                          s < static_cast<int>(c.before.size()) ? c.before[s] : CKeyAssign{})
                    << "slot " << s;
            } else {
                EXPECT_EQ(tab.SlotOf(c.pad, s), MidiSlot(1, want)) << "slot " << s;
            }
        }
        EXPECT_EQ(tab.Cell(c.row, 1), "MidiIn#1\n" + std::to_string(c.slots[0]));
    }
}

TEST(PadSetting, LearnIgnoresSoftHitsNoteOffsAndHitsTooCloseToTheLastOne) {
    PadTab tab;
    tab.SelectRow(kRowSD);
    tab.world.Hit(1, 99);  // chooses kit 1
    const CKeyAssign before = tab.SlotOf(EPad::SD, 1);

    struct Step {
        int note, velocity;
        uint8_t status;
        double after;
        bool learnt;
        const char* why;
    };
    // The steps share one tab and run in order. The last number is the wait after the hit: 0.15 s
    // keeps the spacing limit out of the first three, so only velocity or status can reject them.
    // Note 63 is learnt and followed by just 0.05 s, so 64 comes too early.
    const Step steps[] = {
        {60, 10, 0x90, 0.15, false, "velocity 10 is too soft"},
        {61, 100, 0x80, 0.15, false, "a note-off"},
        {62, 0, 0x90, 0.15, false, "velocity 0 is a note-off"},
        {63, 11, 0x90, 0.05, true, "velocity 11 is enough"},
        {64, 100, 0x90, 0.15, false, "50 ms after the last accepted hit"},
    };
    // Carries over from step to step: the old note until 63 is learnt, then 63, which the rejected
    // 64 must not replace.
    int expected = before.Code;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        tab.world.Hit(1, s.note, s.velocity, s.status, s.after);
        if (s.learnt) expected = s.note;
        EXPECT_EQ(tab.SlotOf(EPad::SD, 1).Code, expected);
    }
}

TEST(PadSetting, AKeyPressRestartsTheSpacingWithoutBeingLearnt) {
    PadTab tab;
    tab.SelectRow(kRowSD);
    tab.world.Hit(1, 99);
    const CKeyAssign before = tab.SlotOf(EPad::SD, 1);
    // A digit is no learnt key, but it reaches the bus as a note of the keyboard.
    tab.world.Key('5', 0.02);
    // This hit comes 20 ms after the key and is dropped. Note 61 then lands in slot 1, which shows
    // that the dropped hit did not move learning on to the next cell.
    tab.world.Hit(1, 60);
    EXPECT_EQ(tab.SlotOf(EPad::SD, 1), before) << "within 100 ms of the key";
    tab.world.Hit(1, 61);
    EXPECT_EQ(tab.SlotOf(EPad::SD, 1), MidiSlot(1, 61));
    EXPECT_EQ(tab.SlotOf(EPad::SD, 0), inputtest::Key('s')) << "the digit was not learnt";
}

TEST(PadSetting, ASecondKitSwitchesTheCellsAndAFourthIsIgnored) {
    PadTab tab;
    tab.SelectRow(kRowSD);
    tab.world.Hit(1, 99);
    tab.world.Hit(1, 60);
    ASSERT_EQ(tab.SlotOf(EPad::SD, 1), MidiSlot(1, 60));

    // The first hit of another kit only makes it current. The mark moves to slot 4, where the
    // following hit, 71, is stored.
    tab.world.Hit(2, 70);
    EXPECT_EQ(tab.pad->currentMIDI, 2);
    EXPECT_EQ(tab.SlotOf(EPad::SD, 4), CKeyAssign{}) << "switching kits learns nothing";
    EXPECT_EQ(tab.Cell(kRowSD, 1), "Unknown#2\nUnknown") << "the cells show kit 2's slots";
    EXPECT_TRUE(tab.pad->m_LeftItemList[kRowSD].Marked(4));
    tab.world.Hit(2, 71);
    EXPECT_EQ(tab.SlotOf(EPad::SD, 4), MidiSlot(2, 71));
    EXPECT_EQ(tab.SlotOf(EPad::SD, 1), MidiSlot(1, 60)) << "kit 1's slots keep their note";

    // A fourth kit would write its notes into the slots of the kit used before it.
    const auto mapping = KeyConfig::keyAssign[EPad::SD];
    STInputEvent evt;
    evt.Note = 80;
    // Called twice because a first hit may merely switch kits: if kit 4 were accepted, the second
    // call would be the one to store note 80.
    for (int i = 0; i < 2; ++i) tab.pad->PadDetection(EInputDevice::MidiIn, 4, evt);
    EXPECT_EQ(tab.pad->currentMIDI, 2);
    EXPECT_EQ(KeyConfig::keyAssign[EPad::SD], mapping);
}

TEST(PadSetting, KeysAreLearntIntoTheKeyCellAndMidiThenLeavesThatRowAlone) {
    PadTab tab;
    tab.SelectRow(kRowSD);
    tab.world.Hit(1, 99);

    tab.world.Key('5');
    tab.world.Key(KeyCodes::Space);
    EXPECT_EQ(tab.SlotOf(EPad::SD, 0), inputtest::Key('s')) << "a digit and Space are no learnt keys";
    auto* lamp = tab.pad->m_SignalFlag;
    ASSERT_NE(lamp, nullptr);
    // Blackened first, so the green measured after the press can only come from the flash.
    lamp->color = {0, 0, 0, 1};
    tab.world.Key('[', 0.1);
    EXPECT_GT(lamp->color.g, 0.4f) << "the lamp flashes";
    EXPECT_EQ(tab.SlotOf(EPad::SD, 0), (CKeyAssign{EInputDevice::Keyboard, 0, '['}));
    EXPECT_EQ(tab.Cell(kRowSD, 0), "Key#0\n<size=22>LeftBracket</size>");
    EXPECT_TRUE(tab.pad->m_LeftItemList[kRowSD].Marked(0)) << "the key cell stays marked, faded out";

    // Learning the key has made the key cell the active one. The hit must therefore not fall back
    // to the row's first note cell either.
    const CKeyAssign before = tab.SlotOf(EPad::SD, 1);
    tab.world.Hit(1, 60);
    EXPECT_EQ(tab.SlotOf(EPad::SD, 1), before) << "a kit never writes the key cell";
}

TEST(PadSetting, ALearntNoteDrivesItsPadOnceTheScreenCloses) {
    PadTab tab;
    tab.SelectRow(kRowHT);
    // With no kit chosen yet, kit 2 can be the first: this hit selects it, and the next goes
    // straight to slot 4.
    tab.world.Hit(2, 99);
    tab.world.Hit(2, 77);
    ASSERT_EQ(tab.SlotOf(EPad::HT, 4), MidiSlot(2, 77));
    tab.world.Key(KeyCodes::Escape);
    ASSERT_FALSE(tab.host->gameObject().activeSelf());

    // Created after the screen has closed, so it records only the hit that follows. Comparing the
    // full list also rules out a second pad event for the same hit.
    testsupport::InputBusTrace bus;
    tab.world.Hit(2, 77);
    EXPECT_EQ(bus.Lines("PadEvent"), std::vector<std::string>{"PadEvent M2 HT"});
}

TEST(PadSetting, SensitivityStaysWithinItsLimitsAndShowsTenMinusAFifth) {
    PadTab tab;
    // Indexed by EPad, while the expected texts below go by row. The text is 10 minus a fifth of
    // the threshold: 10 shows 8, 20 shows 6 and 25 shows 5.
    const int defaults[] = {10, 10, 10, 25, 25, 25, 10, 25, 20, 10, 25};
    for (int p = 0; p < 11; ++p) Common::sensitivity[p] = defaults[p];
    // The thresholds were written directly, so the rows must be refreshed to show them.
    for (int row = 0; row < 11; ++row) tab.pad->RefreshLeftItem2(row, 0);
    // Rows LC, HHO, HH, SD, BD, HT, LT, FT, RD, CY, HP as the defaults show them.
    const std::vector<std::string> shown{"8", "5", "8", "8", "8", "5", "5", "8", "6", "5", "5"};
    for (int row = 0; row < 11; ++row)
        EXPECT_EQ(tab.pad->m_LeftItemList[row].sensitivity->text(), shown[row]) << "row " << row;

    struct Case {
        int threshold;
        bool add;
        int after;
        const char* text;
    };
    // Add makes the pad more sensitive by lowering the threshold by 5, and Sub raises it: 10
    // becomes 5 and shows 9, 25 becomes 30 and shows 4. At 0 and at 50 the threshold stays put.
    const Case cases[] = {{0, true, 0, "10"},   {5, true, 0, "10"},   {10, true, 5, "9"},
                          {50, false, 50, "0"}, {45, false, 50, "0"}, {25, false, 30, "4"}};
    auto& item = tab.pad->m_LeftItemList[kRowSD];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        // The row is not refreshed here, so the click itself has to rewrite the text, even at a
        // limit: in the first case the row still shows 8 from the defaults and must show 10
        // afterwards.
        Common::sensitivity[static_cast<int>(EPad::SD)] = c.threshold;
        tab.world.app.World().Click((c.add ? item.m_Add : item.m_Sub)->gameObject());
        EXPECT_EQ(Common::sensitivity[static_cast<int>(EPad::SD)].load(), c.after);
        EXPECT_EQ(item.sensitivity->text(), c.text);
    }
}

// There are eleven rows, so Up from row 0 reaches 10 and Down from there returns to 0. The row
// that was left must also lose its highlight.
TEST(PadSetting, UpAndDownWrapAroundTheRows) {
    PadTab tab;
    auto selected = [&] { return tab.pad->m_SelectIndex[PadSettingUI::PanelEnum::Left]; };
    tab.world.Key(KeyCodes::UpArrow);
    EXPECT_EQ(selected(), 10);
    EXPECT_TRUE(tab.pad->m_LeftItemList[10].choose->activeSelf());
    tab.world.Key(KeyCodes::DownArrow);
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(tab.pad->m_LeftItemList[0].choose->activeSelf());
    EXPECT_FALSE(tab.pad->m_LeftItemList[10].choose->activeSelf());
}

TEST(PadSetting, RowsLightTheirPartOfTheKitPicture) {
    PadTab tab;
    struct Case {
        int row;
        int item;  // -1: none
    };
    // The eleven rows share ten picture parts: rows 1 and 2 both light part 1, and row 10 lights
    // none.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {9, 9}, {10, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The tab is kept between cases, so each selection must also clear the part lit before it:
        // row 10 has to put out part 9.
        tab.pad->m_LeftItemList[c.row].toggle->SetIsOn(true);
        for (size_t i = 0; i < tab.pad->m_RightItemList.size(); ++i)
            EXPECT_EQ(tab.pad->m_RightItemList[i].choose->activeSelf(), static_cast<int>(i) == c.item) << i;
    }
}

TEST(PadSetting, EachPartOfTheKitPictureNamesThePadOfItsRow) {
    PadTab tab;
    ASSERT_EQ(tab.pad->m_RightPad.size(), 10u);
    // Picture parts and m_LanguageKey are matched by index alone, so reordering either list
    // without the other breaks the pairing.
    for (size_t i = 0; i < tab.pad->m_RightPad.size(); ++i) {
        std::string pad = tab.pad->m_LanguageKey[i];
        // The cast to unsigned char matters because tolower is undefined for negative values other
        // than EOF.
        std::transform(pad.begin(), pad.end(), pad.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        const auto* image = tab.pad->m_RightPad[i]->GetComponent<engine::Image>();
        ASSERT_TRUE(image && image->sprite) << i;
        EXPECT_EQ(image->sprite->texture->name, "UI/Icons/pad_" + pad) << tab.pad->m_LanguageKey[i];
    }
}

// The help files describe the lamp's corner in words, so moving it to another corner of the panel
// means editing both texts.
TEST(PadSetting, TheHelpFindsTheSignalLampWhereItIs) {
    PadTab tab;
    const glm::vec2 lamp = tab.world.app.World().CentreOf(tab.pad->m_SignalFlag->gameObject());
    const glm::vec2 panel = tab.world.app.World().CentreOf(tab.pad->gameObject());
    // World y grows upwards, so a smaller y is lower. English names the vertical side first,
    // Chinese the horizontal one, which is why the two searches join the words differently.
    const bool low = lamp.y<panel.y, right = lamp.x> panel.x;
    const std::string dir = std::string(CHIPFALL_DATA_DIR) + "/Txt/";
    const std::string english = testsupport::ReadFile(dir + "PadSetting_en.txt");
    const std::string chinese = testsupport::ReadFile(dir + "PadSetting_cn.txt");
    EXPECT_NE(english.find(std::string("signal lamp at the ") + (low ? "bottom" : "top") + " " +
                           (right ? "right" : "left")),
              std::string::npos);
    EXPECT_NE(chinese.find(std::string(right ? "右" : "左") + (low ? "下" : "上") + "角的信号灯"),
              std::string::npos);
}

TEST(PadSetting, PresetsAndRestoreDefaults) {
    PadTab tab;
    auto* presets = tab.pad->BrandChange;
    ASSERT_NE(presets, nullptr);
    ASSERT_GE(presets->options().size(), 3u);
    EXPECT_EQ(presets->options()[0], "Default");
    EXPECT_EQ(presets->options()[1], "AeroBand");

    presets->Select(1);
    EXPECT_EQ(LocalConfig::curDevice, "AeroBand");
    // This preset gives the low tom a single note, so row 6 hides its second note cell; the
    // Default preset has 47 and 45 and brings it back.
    EXPECT_EQ(tab.SlotOf(EPad::LT, 1), MidiSlot(1, 45)) << "AeroBand's low tom";
    EXPECT_FALSE(tab.pad->m_LeftItemList[6].MIDIIn_2->activeSelf());

    tab.world.app.World().Click(tab.pad->m_DefaultSettingButton->gameObject());
    // Restoring asks first. The dialog must be in front before Return is pressed, so that the key
    // confirms it.
    ASSERT_EQ(ScreenWorld::Stack().front(), "MessageBox");
    tab.world.Key(KeyCodes::Return);
    EXPECT_EQ(tab.SlotOf(EPad::LT, 1), MidiSlot(1, 47)) << "the Default preset's low tom";
    EXPECT_EQ(tab.SlotOf(EPad::LT, 2), MidiSlot(1, 45));
    EXPECT_TRUE(tab.pad->m_LeftItemList[6].MIDIIn_2->activeSelf());
    // Restoring replaces the mapping only: the stored device name and the dropdown still stand at
    // AeroBand, although the notes are now those of Default.
    EXPECT_EQ(LocalConfig::curDevice, "AeroBand") << "the preset in use stays";
    EXPECT_EQ(presets->value(), 1);
}

}  // namespace
