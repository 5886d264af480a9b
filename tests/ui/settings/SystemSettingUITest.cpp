// The settings host: it opens on the general tab whatever was on before, the tabs switch panels,
// Escape and F1 close it from every tab but the tone tab (whose F1 and F2 switch tabs), and
// closing writes both settings files; the tone panel is built although its tab is hidden.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/AppConst.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "engine/input/KeyCodes.h"
#include "ui/settings/DelayTestUI.h"
#include "ui/settings/GeneralSettingUI.h"
#include "ui/settings/PadSettingUI.h"
#include "ui/settings/SettingsWorld.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/ToneSettingUI.h"

namespace {

using engine::KeyCodes;
using settingstest::SettingsWorld;
using testsupport::ScreenWorld;

nlohmann::json ReadSettings(const std::string& file) {
    return nlohmann::json::parse(
        testsupport::ReadFile(std::filesystem::path(AppConst::CustomConfigPath()) / file));
}

struct Host {
    Host() {
        host = SystemSettingUI::Instance();
        Open();
    }
    void Open() {
        host->Show();
        host->SwitchGeneralPanel();
        world.app.Step();
    }
    engine::GameObject& Tab(int index) {
        return *host->gameObject().Find("BG/Top/" + std::to_string(index + 1));
    }
    std::string Top() { return ScreenWorld::Stack().front(); }

    SettingsWorld world;
    SystemSettingUI* host = nullptr;
};

TEST(SettingsHost, OpensOnTheGeneralTabAndTheTabsSwitchPanels) {
    Host h;
    EXPECT_EQ(h.Top(), "GeneralSettingUI");
    const char* panels[] = {"GeneralSettingUI", "PadSettingUI", "DelayTestUI"};
    for (int tab : {1, 2, 0, 2}) {
        SCOPED_TRACE(tab);
        h.world.app.World().Click(h.Tab(tab));
        EXPECT_EQ(h.Top(), panels[tab]);
        for (int other = 0; other < 3; ++other) {
            EXPECT_EQ(h.host->m_Toggles[other].Background->activeSelf(), other == tab)
                << "highlight " << other;
            const auto* panel = h.host->gameObject().Find(std::string("BG/Down/") + panels[other]);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->activeSelf(), other == tab) << panels[other];
        }
    }
    h.world.Key(KeyCodes::Escape);
    EXPECT_FALSE(h.host->gameObject().activeSelf());
    h.Open();
    EXPECT_EQ(h.Top(), "GeneralSettingUI") << "every opening starts on the general tab";
    EXPECT_TRUE(h.host->m_Toggles[0].Background->activeSelf());
    EXPECT_FALSE(h.host->m_Toggles[2].Background->activeSelf());
}

TEST(SettingsHost, ToneTabIsBuiltButItsButtonIsHidden) {
    Host h;
    EXPECT_FALSE(h.Tab(3).activeSelf());
    ToneSettingUI* tone = ToneSettingUI::Instance();
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->gameObject().parent(), h.host->gameObject().Find("BG/Down"));
    EXPECT_EQ(tone->toneNameList, (std::vector<std::string>{"22kHz", "11kHz"}));
}

TEST(SettingsHost, KeysCloseAndSaveOrSwitchFromEachTab) {
    struct Case {
        int tab;  // 3: the tone tab, opened from code as its button is hidden
        int key;
        const char* after;  // the panel on top afterwards, "" when the screen closed
    };
    const Case cases[] = {
        {0, KeyCodes::Escape, ""},        {0, KeyCodes::F1, ""},
        {1, KeyCodes::Escape, ""},        {1, KeyCodes::F1, ""},
        {2, KeyCodes::Escape, ""},        {2, KeyCodes::F1, ""},
        {3, KeyCodes::Escape, ""},        {3, KeyCodes::F1, "PadSettingUI"},
        {3, KeyCodes::F2, "DelayTestUI"},
    };
    int mark = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " " + std::to_string(c.key));
        Host h;
        if (c.tab == 3) {
            h.host->SwitchTonePanel();
        } else {
            h.world.app.World().Click(h.Tab(c.tab));
        }
        ++mark;
        LocalConfig::bgmOffset = mark;
        KeyConfig::keyAssign[EPad::SD][0].Code = mark;
        h.world.Key(c.key);
        ASSERT_TRUE(Loom::WaitForJobs(5));
        if (*c.after) {
            EXPECT_TRUE(h.host->gameObject().activeSelf());
            EXPECT_EQ(h.Top(), c.after);
            EXPECT_NE(ReadSettings("LocalConfig.json")["bgmOffset"], mark) << "nothing saved yet";
        } else {
            EXPECT_FALSE(h.host->gameObject().activeSelf());
            EXPECT_NE(h.Top(), "SystemSettingUI");
            EXPECT_EQ(ReadSettings("LocalConfig.json")["bgmOffset"], mark);
            EXPECT_EQ(ReadSettings("KeyConfig.json")["keyAssign"]["SD"][0]["Code"], mark);
        }
    }
}

}  // namespace
