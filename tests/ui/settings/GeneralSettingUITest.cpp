// The general tab: what each on/off row shows and how a click flips it, the checks the dropdowns
// make of stored values at set-up, the skin list, the language row and F2, and the channel
// without skins.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppConst.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/ScreenLog.h"
#include "engine/canvas/Dropdown.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "net/UserData.h"
#include "ui/settings/GeneralSettingItem.h"
#include "ui/settings/GeneralSettingUI.h"
#include "ui/settings/SettingsWorld.h"
#include "ui/settings/SystemSettingUI.h"

namespace {

using engine::KeyCodes;
using settingstest::SettingsWorld;

// Opens the settings screen on its general tab for one test. The member world is complete before
// the constructor body runs, so the values beforeOpening stores come after the world's own set-up
// and before Show, and are what the panel finds when it opens.
struct GeneralTab {
    explicit GeneralTab(std::function<void()> beforeOpening = nullptr) {
        GeneralSettingUI::requestPackageTree = [this] { ++packageRequests; };
        if (beforeOpening) beforeOpening();
        host = SystemSettingUI::Instance();
        host->Show();
        host->SwitchGeneralPanel();
        world.app.Step();
        general = GeneralSettingUI::Instance();
    }
    // These are statics that outlast the fixture: a hook left in place would point to a destroyed
    // object, and the log switch or the channel would carry over into the next test.
    ~GeneralTab() {
        GeneralSettingUI::requestPackageTree = nullptr;
        ScreenLog::isShowScreenLog = false;
        UserData::channel = "Ch_Normal";
    }
    // at() throws on an unknown key, so a misspelt row name fails the test instead of adding an
    // empty entry.
    GeneralSettingItem& Row(const std::string& key) { return *general->m_List.at(key); }
    // "On" or "Off" as the row shows it, "" when the word and the highlight disagree.
    std::string State(const std::string& key) {
        GeneralSettingItem& row = Row(key);
        const std::string word = row.m_OnOff->text();
        const bool lit = row.m_Selected->activeSelf();
        // The word is looked up in the current language, so this also works after a language
        // switch. A row that updates only its word or only its highlight gives "", which equals
        // none of the expected states.
        if (word == Language::Get("On") && lit) return "On";
        if (word == Language::Get("Off") && !lit) return "Off";
        return "";
    }
    void Click(const std::string& key) { world.app.World().Click(Row(key).gameObject()); }

    SettingsWorld world;
    SystemSettingUI* host = nullptr;
    GeneralSettingUI* general = nullptr;
    int packageRequests = 0;
};

TEST(GeneralSettings, RowsShowTheirOptionAndAClickFlipsIt) {
    struct Case {
        const char* key;
        std::function<void()> set;  // the stored value before the panel opens
        // Tells whether the row should read On, which is not always the raw setting: the sound row
        // is on when bMute is false, and vSync only when it is exactly 1.
        std::function<bool()> value;
        std::vector<std::string> states;  // shown first, then after each click
        const char* why;
    };
    const Case cases[] = {
        {"DisableBuiltInSound",
         [] { LocalConfig::bMute = true; },
         [] { return !LocalConfig::bMute; },
         {"Off", "On", "Off"},
         "on while the built-in sounds play"},
        {"vSync",
         [] { LocalConfig::vSync = 2; },
         [] { return LocalConfig::vSync == 1; },
         {"Off", "On", "Off"},
         "2 shows Off; clicks give 1, then 0"},
        {"HideBG",
         [] { LocalConfig::isNoBG = false; },
         [] { return LocalConfig::isNoBG; },
         {"Off", "On", "Off"},
         ""},
        {"Group_CY_RD",
         [] { LocalConfig::isCombineCY2LC = true; },
         [] { return LocalConfig::isCombineCY2LC; },
         {"On", "Off"},
         ""},
        {"ShowLog",
         [] { ScreenLog::isShowScreenLog = false; },
         [] { return ScreenLog::isShowScreenLog.load(); },
         {"Off", "On"},
         "the log console, not a setting"},
        {"Show3D", [] { LocalConfig::b3D = false; }, [] { return LocalConfig::b3D; }, {"Off", "On"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.why);
        // Each case gets its own tab, because the stored value has to be in place before the panel
        // opens.
        GeneralTab tab(c.set);
        for (size_t i = 0; i < c.states.size(); ++i) {
            // Step 0 checks the state the panel opened with, so a list of three states means two
            // clicks. For the sound row, bMute starts true and shows Off, the first click clears
            // it and shows On, the second sets it again.
            if (i > 0) tab.Click(c.key);
            EXPECT_EQ(tab.State(c.key), c.states[i]) << "step " << i;
            EXPECT_EQ(c.value(), c.states[i] == "On");
        }
    }
    // A fresh tab starts from 2 again; one click makes it 1, and the frame loop must report that
    // count without the test stepping another frame.
    GeneralTab tab([] { LocalConfig::vSync = 2; });
    tab.Click("vSync");
    EXPECT_EQ(tab.world.app.Runtime().Loop().VSyncCount(), 1) << "applied at once";
    // Adding or removing a row of the tab changes this number.
    EXPECT_EQ(tab.general->m_List.size(), 20u);
}

TEST(GeneralSettings, StoredValuesOutOfRangeAreResetAtSetUp) {
    struct Case {
        std::function<void()> set;
        std::function<int()> value;
        int expected;
        // A pointer to member, because the table is built before any panel exists; the loop
        // applies it to the panel of its own tab.
        engine::Dropdown* GeneralSettingUI::*dropdown;
        int item;
        const char* why;
    };
    // The item index is seldom the stored value. Lanes follow the list's order, so 8 is item 0 and
    // 3 is item 2; the device number counts from 1, so 3 is item 2, while 0 and 4 both fall back
    // to 1, item 0.
    const Case cases[] = {
        {[] { LocalConfig::laneNumber = 4; }, [] { return LocalConfig::laneNumber; }, 8,
         &GeneralSettingUI::m_LaneNumber, 0, "no 4-lane item"},
        {[] { LocalConfig::laneNumber = 3; }, [] { return LocalConfig::laneNumber; }, 3,
         &GeneralSettingUI::m_LaneNumber, 2, "3 is the third item"},
        {[] { LocalConfig::gameStyle = 5; }, [] { return LocalConfig::gameStyle; }, 0,
         &GeneralSettingUI::m_GameStyle, 0, ""},
        {[] { LocalConfig::gameViewMode = 2; }, [] { return LocalConfig::gameViewMode; }, 2,
         &GeneralSettingUI::m_GameViewMode, 2, "in range: kept"},
        {[] { LocalConfig::gameDifficulty = -1; }, [] { return LocalConfig::gameDifficulty; }, 0,
         &GeneralSettingUI::m_GameDifficulty, 0, "below 0"},
        {[] { LocalConfig::deviceNumber = 0; }, [] { return LocalConfig::deviceNumber; }, 1,
         &GeneralSettingUI::m_DeviceNumber, 0, ""},
        {[] { LocalConfig::deviceNumber = 4; }, [] { return LocalConfig::deviceNumber; }, 1,
         &GeneralSettingUI::m_DeviceNumber, 0, ""},
        {[] { LocalConfig::deviceNumber = 3; }, [] { return LocalConfig::deviceNumber; }, 3,
         &GeneralSettingUI::m_DeviceNumber, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GeneralTab tab(c.set);
        // Setting and dropdown are checked together: correcting only one would leave the tab
        // showing something other than what is stored.
        EXPECT_EQ(c.value(), c.expected);
        EXPECT_EQ((tab.general->*c.dropdown)->value(), c.item);
    }
}

// The opposite direction to the set-up check: a chosen item is translated to its value. Item 1 of
// the lanes stores 5 and item 2 of the devices stores 3, while the view mode stores the index
// itself.
TEST(GeneralSettings, DropdownsWriteTheirSetting) {
    GeneralTab tab;
    tab.general->m_LaneNumber->Select(1);
    EXPECT_EQ(LocalConfig::laneNumber, 5);
    tab.general->m_DeviceNumber->Select(2);
    EXPECT_EQ(LocalConfig::deviceNumber, 3);
    tab.general->m_GameViewMode->Select(1);
    EXPECT_EQ(LocalConfig::gameViewMode, 1);
}

TEST(GeneralSettings, SkinsComeFromTheSkinFolderAndAnUnknownOneFallsBackToTheFirst) {
    struct Case {
        const char* stored;
        bool english;
        std::vector<std::string> folders;
        std::string skin;
        int item;
    };
    // Item 0 is the default skin, named in the current language, so a stored "默认" becomes
    // "Default" in English. The folders follow sorted, not in order of creation: Aurora is 1 and
    // Neon 2. A stored value has to equal a listed name, so "../Neon" falls back although Neon
    // exists.
    const Case cases[] = {
        {"默认", true, {}, "Default", 0},
        {"默认", false, {}, "默认", 0},
        {"Neon", false, {"Neon", "Aurora"}, "Neon", 2},
        {"../Neon", false, {"Neon"}, "默认", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Folders, language and stored name must all be there before the panel opens, since the
        // skin is checked at set-up.
        GeneralTab tab([&] {
            for (const auto& f : c.folders)
                std::filesystem::create_directories(std::filesystem::path(AppConst::SkinPath()) / f);
            Language::Instance()->currentLanguage = c.english ? LANGUAGE::English : LANGUAGE::Chinese;
            LocalConfig::skin = c.stored;
        });
        EXPECT_EQ(LocalConfig::skin, c.skin);
        EXPECT_EQ(tab.general->m_Skin->value(), c.item);
        // Only with both folders present is item 1 known to be Aurora.
        if (c.folders.size() == 2) {
            tab.general->m_Skin->Select(1);
            EXPECT_EQ(LocalConfig::skin, "Aurora") << "sorted by name after the default";
        }
    }
}

TEST(GeneralSettings, TheLanguageRowAsksForThePackageTreeAndF2RebuildsTheDropdowns) {
    GeneralTab tab([] { Language::Instance()->currentLanguage = LANGUAGE::Chinese; });
    EXPECT_EQ(tab.general->m_LaneNumber->options()[0], "8 轨");
    tab.Click("Language");
    EXPECT_EQ(Language::Instance()->currentLanguage, LANGUAGE::English);
    // State compares with the English word by now, so the row's own word must have been rewritten
    // by the click as well.
    EXPECT_EQ(tab.State("Language"), "On");
    EXPECT_EQ(tab.Row("HideBG").m_Title->text(), Language::Get("HideBG")) << "titles follow the language";
    EXPECT_EQ(tab.packageRequests, 1);
    EXPECT_EQ(tab.general->m_LaneNumber->options()[0], "8 轨") << "until the next refresh";

    tab.world.Key(KeyCodes::F2);
    EXPECT_EQ(Language::Instance()->currentLanguage, LANGUAGE::Chinese);
    // This text is the same as before the key press, so it cannot prove a rebuild; the second F2,
    // which leads to "8 Tracks", does.
    EXPECT_EQ(tab.general->m_LaneNumber->options()[0], "8 轨");
    tab.world.Key(KeyCodes::F2);
    EXPECT_EQ(tab.general->m_LaneNumber->options()[0], "8 Tracks");
    EXPECT_EQ(tab.packageRequests, 1) << "F2 asks the server nothing";
}

// Hiding the row must not skip the check of the stored skin: "默认" still becomes the English name.
// The channel is set before opening, and the fixture's destructor puts it back.
TEST(GeneralSettings, TheChannelWithoutSkinsHidesTheSkinChoiceButStillChecksIt) {
    GeneralTab tab([] {
        UserData::channel = "Ch_Ruvida";
        Language::Instance()->currentLanguage = LANGUAGE::English;
        LocalConfig::skin = "默认";
    });
    EXPECT_FALSE(tab.general->gameObject().Find("Options/Skin")->activeSelf());
    EXPECT_EQ(LocalConfig::skin, "Default");
}

}  // namespace
