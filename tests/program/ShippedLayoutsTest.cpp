// Every layout shipped in data/ against what its loader looks up in it. The screens, the parts made
// inside them, the main canvas and the default lane scene each list their needs next to their
// paths; this test reads those lists. A layout no loader names is still checked for its own
// references and components.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/layout/LayoutValidator.h"
#include "program/Scenes.h"
#include "scenes/GameScene1.h"
#include "scenes/GameScene2.h"
#include "scenes/GameScene3.h"
#include "scenes/GameScene4.h"
#include "scenes/GameSceneJumpNumber.h"
#include "scenes/SceneWidgets.h"
#include "support/TestApp.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/RightTips.h"
#include "ui/framework/ShortcutPads.h"
#include "ui/home/HomeUI.h"
#include "ui/home/SearchUI.h"
#include "ui/play/LoadingSong.h"
#include "ui/play/LoadingUI.h"
#include "ui/play/PlayCtrlUI.h"
#include "ui/play/VideoUI.h"
#include "ui/results/RankListUI.h"
#include "ui/results/SettlementUI.h"
#include "ui/settings/DelayTestUI.h"
#include "ui/settings/DeviceChangeUI.h"
#include "ui/settings/DeviceMgrUI.h"
#include "ui/settings/GeneralSettingUI.h"
#include "ui/settings/PadSettingUI.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/ToneSettingUI.h"
#include "ui/start/Splash.h"
#include "ui/start/WelcomeUI.h"

namespace {

using Needs = std::vector<engine::LayoutRequirement>;

// Pairs each layout path with the list of what its loader looks up, and runs the layout validator
// over every pair. The paths of this first pass go into a set; a second pass walks the Prefab
// folder and checks the layouts that aren't in it, with no needs given. The validator returns its
// findings as a list, and each becomes a failure that doesn't stop the test, so one run reports
// them all.
struct Loader {
    std::string layout;
    // Refers to the loader's own list instead of copying it. That list has to live as long as the
    // static table below, so a LayoutNeeds that returned a temporary wouldn't do.
    const Needs& needs;
};

const std::vector<Loader>& Loaders() {
    // Built on the first call and kept until the program ends. A new screen with a layout of its
    // own needs a row here; without one, its layout falls to the second pass and nothing compares
    // it with what the screen looks up.
    static const std::vector<Loader> kLoaders = {
        {program::kMainCanvasLayout, program::MainCanvasNeeds()},
        {ShortcutPads::kLayout, ShortcutPads::LayoutNeeds()},
        {HomeUI::kLayout, HomeUI::LayoutNeeds()},
        {SearchUI::kLayout, SearchUI::LayoutNeeds()},
        {MessageBox::kLayout, MessageBox::LayoutNeeds()},
        {RightTips::kLayout, RightTips::LayoutNeeds()},
        {HelpUI::kLayout, HelpUI::LayoutNeeds()},
        {Splash::kLayout, Splash::LayoutNeeds()},
        {WelcomeUI::kLayout, WelcomeUI::LayoutNeeds()},
        {PlayCtrlUI::kLayout, PlayCtrlUI::LayoutNeeds()},
        {LoadingUI::kLayout, LoadingUI::LayoutNeeds()},
        {LoadingSong::kLayout, LoadingSong::LayoutNeeds()},
        {SettlementUI::kLayout, SettlementUI::LayoutNeeds()},
        {VideoUI::kLayout, VideoUI::LayoutNeeds()},
        {RankListUI::kLayout, RankListUI::LayoutNeeds()},
        {SystemSettingUI::kLayout, SystemSettingUI::LayoutNeeds()},
        {GeneralSettingUI::kLayout, GeneralSettingUI::LayoutNeeds()},
        {PadSettingUI::kLayout, PadSettingUI::LayoutNeeds()},
        {DelayTestUI::kLayout, DelayTestUI::LayoutNeeds()},
        {ToneSettingUI::kLayout, ToneSettingUI::LayoutNeeds()},
        {DeviceChangeUI::kLayout, DeviceChangeUI::LayoutNeeds()},
        {DeviceMgrUI::kLayout, DeviceMgrUI::LayoutNeeds()},
        {GameScene1::kLayout, GameScene1::LayoutNeeds()},
        {GameScene3::kLayout, GameScene3::LayoutNeeds()},
        {GameSceneJumpNumber::kLayout, GameSceneJumpNumber::LayoutNeeds()},
        {GameScene2::kLayout, GameScene2::LayoutNeeds()},
        {GameScene4::kLayout, GameScene4::LayoutNeeds()},
        {SceneWidgets::kLayout, SceneWidgets::LayoutNeeds()},
    };
    return kLoaders;
}

TEST(ShippedLayouts, EveryShippedLayoutHasWhatItsLoaderAsksFor) {
    testsupport::TestApp app;
    engine::LayoutValidator validator(app.Runtime());
    std::set<std::string> named;
    for (const Loader& loader : Loaders()) {
        SCOPED_TRACE(loader.layout);
        // With an empty list the check would pass without looking anything up, so an empty list is
        // a failure in itself.
        EXPECT_FALSE(loader.needs.empty()) << "a loader lists what it looks up";
        for (const auto& p : validator.Check(loader.layout, loader.needs))
            ADD_FAILURE() << p.path << ": " << p.what;
        named.insert(loader.layout);
    }
    const std::filesystem::path data = CHIPFALL_DATA_DIR;
    int others = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data / "Prefab")) {
        if (e.path().extension() != ".json") continue;
        // Brings the file's path into the form the loaders use: relative to the data folder,
        // without extension and with forward slashes on every platform. Prefab/A/B.json under the
        // data folder becomes Prefab/A/B. In any other form the set lookup below would miss, and a
        // named layout would be checked again as an unnamed one.
        const std::string path =
            std::filesystem::relative(e.path(), data).replace_extension().generic_string();
        if (named.contains(path)) continue;
        SCOPED_TRACE(path);
        for (const auto& p : validator.Check(path, {})) ADD_FAILURE() << p.path << ": " << p.what;
        ++others;
    }
    // At least one layout has to be left for the second pass, so a walk that finds no files fails
    // here.
    EXPECT_GE(others, 1) << "the engine's sample layout";
}

}  // namespace
