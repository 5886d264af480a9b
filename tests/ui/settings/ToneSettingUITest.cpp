// The tone tab: the current set's toggle is on after set-up without a reload, a switch stores the
// key and reloads from its folder, and with an unknown stored key the first choice is ignored.
#include <gtest/gtest.h>

#include "core/Language.h"
#include "core/LocalConfig.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "ui/settings/SettingsWorld.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/ToneSettingUI.h"

namespace {

using settingstest::SettingsWorld;

struct ToneTab {
    explicit ToneTab(const std::string& stored = "22kHz") {
        LocalConfig::toneQuality = stored;
        host = SystemSettingUI::Instance();
        host->Show();
        host->SwitchTonePanel();
        world.app.Step();
        tone = ToneSettingUI::Instance();
    }
    engine::Toggle& Toggle(int i) { return *tone->toneToggleList[i]->GetComponent<engine::Toggle>(); }
    void Choose(int i) {
        world.app.World().Click(*tone->toneToggleList[i]);
        world.app.Step();
    }

    SettingsWorld world;
    SystemSettingUI* host = nullptr;
    ToneSettingUI* tone = nullptr;
};

TEST(ToneSet, TheCurrentSetIsOnAfterSetUpAndNothingIsReloaded) {
    ToneTab tab;
    ASSERT_EQ(tab.tone->toneToggleList.size(), 2u);
    EXPECT_TRUE(tab.Toggle(0).isOn());
    EXPECT_FALSE(tab.Toggle(1).isOn());
    EXPECT_EQ(tab.tone->toneToggleList[0]->Find("Label")->GetComponent<engine::Text>()->text(),
              Language::Get("Classical"));
    EXPECT_EQ(tab.tone->toneToggleList[1]->Find("Label")->GetComponent<engine::Text>()->text(),
              Language::Get("Jazz"));
    EXPECT_TRUE(tab.world.sound.reloads.empty());
}

TEST(ToneSet, ASwitchStoresTheKeyAndReloadsFromItsFolder) {
    ToneTab tab;
    tab.Choose(1);
    EXPECT_EQ(LocalConfig::toneQuality, "11kHz");
    EXPECT_EQ(tab.world.sound.reloads, std::vector<std::string>{"Drum2"});
    tab.Choose(1);
    EXPECT_EQ(tab.world.sound.reloads.size(), 1u) << "the set already on raises nothing";
    tab.Choose(0);
    EXPECT_EQ(LocalConfig::toneQuality, "22kHz");
    EXPECT_EQ(tab.world.sound.reloads, (std::vector<std::string>{"Drum2", "Drum1"}));
}

TEST(ToneSet, WithAnUnknownStoredSetTheFirstChoiceIsIgnored) {
    ToneTab tab("44kHz");
    EXPECT_FALSE(tab.Toggle(0).isOn());
    EXPECT_FALSE(tab.Toggle(1).isOn());
    tab.Choose(1);
    EXPECT_TRUE(tab.world.sound.reloads.empty());
    EXPECT_EQ(LocalConfig::toneQuality, "44kHz");
    tab.Choose(0);
    EXPECT_EQ(tab.world.sound.reloads, std::vector<std::string>{"Drum1"});
}

}  // namespace
