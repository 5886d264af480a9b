// The start-up of the whole program on a fake clock: the start screen, the main scene, the
// application root's start-up task, its frame drivers and the quit, checked by the order of calls
// the parts above the core receive.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/AppConst.h"
#include "core/AppManager.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/PlatformInterface.h"
#include "core/ScreenLog.h"
#include "core/SocketDebug.h"
#include "engine/canvas/Text.h"
#include "engine/text/TextFormat.h"
#include "program/Scenes.h"
#include "support/RecordingServices.h"
#include "support/TestApp.h"

namespace {

// Runs the program on the fake clock with the services recorded. The recorder is declared before
// the app, so it is built first and destroyed last, and whatever the app calls while it goes down
// still finds it.
struct Program {
    explicit Program(testsupport::TestAppOptions options = {}) : app(options) {
        SocketDebug::Port = 0;  // tests run side by side
        // Static state is cleared before the first scene loads, so nothing from an earlier test in
        // the same process shows up in this one.
        ScreenLog::Reset();
        PlatformInterface::Reset();
        auto& rt = app.Runtime();
        // Scenes are registered before one is loaded by name. No frame has run when the
        // constructor ends, so a test can still set preferences and service flags that the
        // start-up reads.
        program::RegisterScenes(rt, {});
        rt.LoadScene("Start");
        AppManager::Initialize();
    }
    engine::Runtime& rt() { return app.Runtime(); }
    // Steps in frames of dt until the condition holds or `limit` seconds have passed.
    template <typename Pred>
    bool StepUntil(Pred pred, double limit, double dt = 0.01) {
        // The condition is tested before each step, so one that already holds costs no frame. Time
        // is the sum of the dt values: a limit of 1 at 0.01 gives about a hundred frames.
        for (double t = 0; t < limit; t += dt) {
            if (pred()) return true;
            app.Step(dt);
        }
        // Catches a condition that became true in the very last step.
        return pred();
    }
    testsupport::RecordingServices services;
    testsupport::TestApp app;
};

bool HomeShown(Program& p) { return p.services.trace.Has("HomeUI.Show"); }

}  // namespace

TEST(AppStartup, RunsTheStartUpStepsInOrder) {
    Program p;
    // With both preferences set neither screen is shown, and with the login already done the
    // start-up has only its own timed waits left.
    p.rt().Prefs().SetInt("Statement", 1);
    p.rt().Prefs().SetInt("DeviceChange", 1);
    p.services.online.loginDone = true;

    ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance() != nullptr; }, 1));
    // The moment the application root exists is the zero point for the waits measured below.
    const double mainAt = p.app.Clock().RealtimeSinceStartup();
    ASSERT_TRUE(p.StepUntil([&] { return HomeShown(p); }, 2));
    // The privacy check waits 0.5 s before the home screen.
    EXPECT_NEAR(p.app.Clock().RealtimeSinceStartup() - mainAt, 0.5, 0.03);
    ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance()->StartupDone(); }, 2));
    // Half a second passes before the home screen and about another half between it and the end,
    // since the login holds nothing up.
    EXPECT_NEAR(p.app.Clock().RealtimeSinceStartup() - mainAt, 1.0, 0.05);

    const auto& t = p.services.trace;
    const std::vector<std::string> order = {
        "FmodMusicManager.Create", "AttachManagers",    "BaseUI.RegisterEvents", "MessageBox.EnableShow",
        "RightTips.Hide",          "PKRoomListUI.Hide", "Home.SweepLeftovers",   "DemoSongs.Install",
        "Home.LoadFavorites",      "HomeUI.Show",       "InputManager.Init",     "Network.Connect"};
    for (size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        // Comparing neighbours proves the whole chain, as the order is transitive.
        EXPECT_LT(t.IndexOf(order[i - 1]), t.IndexOf(order[i]));
        // Without this a call that never came, with a negative index, would pass as earlier than
        // its successor. The last name needs no such check: a negative index for it already fails
        // the comparison with its predecessor.
        EXPECT_GE(t.IndexOf(order[i - 1]), 0);
    }
    EXPECT_FALSE(t.Has("StatementUI.Show"));
    EXPECT_FALSE(t.Has("DeviceChangeUI.Show"));
    EXPECT_TRUE(std::filesystem::is_directory(AppConst::DtxFilePath()));
    EXPECT_TRUE(std::filesystem::is_directory(AppConst::NetDtxFilePath()));
    EXPECT_TRUE(std::filesystem::is_directory(AppConst::CustomConfigPath()));
    EXPECT_TRUE(p.app.LogCapture().Contains("ver : " + p.rt().Version()));
}

TEST(AppStartup, WaitsForTheStatementAndTheDeviceChoice) {
    Program p;
    // The login is out of the way, so only the two open screens can hold the start-up back.
    p.services.online.loginDone = true;
    p.services.online.statementStaysOpen = true;
    p.services.screens.deviceChangeStaysOpen = true;
    ASSERT_TRUE(p.StepUntil([&] { return p.services.trace.Has("StatementUI.Show"); }, 1));
    // Three seconds is far more than the half second the home screen normally takes, so its
    // absence comes from the open statement.
    p.app.StepFor(3);
    EXPECT_FALSE(HomeShown(p));
    p.services.online.statementActive = false;  // the player agreed
    ASSERT_TRUE(p.StepUntil([&] { return HomeShown(p); }, 1));
    ASSERT_TRUE(p.StepUntil([&] { return p.services.trace.Has("DeviceChangeUI.Show"); }, 1));
    // Again longer than the steps that remain, so an unfinished start-up means it is waiting for
    // the device choice.
    p.app.StepFor(2);
    EXPECT_FALSE(AppManager::Instance()->StartupDone());
    p.services.screens.deviceChangeActive = false;
    EXPECT_TRUE(p.StepUntil([&] { return AppManager::Instance()->StartupDone(); }, 1));
}

TEST(AppStartup, ConnectingTipsAfterEightSecondsThenEvery308) {
    Program p;
    // loginDone stays unset, so the wait for the server lasts through the whole test and the tips
    // keep coming.
    p.rt().Prefs().SetInt("Statement", 1);
    ASSERT_TRUE(p.StepUntil([&] { return p.services.trace.Has("Network.Connect"); }, 2));
    const double connectAt = p.app.Clock().RealtimeSinceStartup();
    std::vector<double> shownAt;
    size_t seen = 0;
    // 700 seconds hold three tips, at about 8, 316 and 624 seconds; a fourth would be due near
    // 932.
    for (double t = 0; t < 700; t += 0.25) {
        p.app.Step(0.25);
        // A growing dialog list marks a new tip, and its time is taken after the step, so it can
        // be up to one frame of 0.25 seconds late.
        if (p.services.screens.dialogs.size() > seen) {
            seen = p.services.screens.dialogs.size();
            shownAt.push_back(p.app.Clock().RealtimeSinceStartup() - connectAt);
        }
    }
    ASSERT_EQ(shownAt.size(), 3u);
    // Eight seconds plus one frame. The tolerance here and below is just over one frame.
    EXPECT_NEAR(shownAt[0], 8.25, 0.26);
    EXPECT_NEAR(shownAt[1] - shownAt[0], 308, 0.26);
    EXPECT_NEAR(shownAt[2] - shownAt[1], 308, 0.26);
    const auto& d = p.services.screens.dialogs[0];
    EXPECT_EQ(d.title, Language::Get("Tips"));
    EXPECT_EQ(d.des, Language::Get("ConnectingTips"));
    EXPECT_FALSE(d.des.empty());
    EXPECT_EQ(d.type, MessageBoxType::Done);
    EXPECT_EQ(d.fontSize, 30);
    EXPECT_FALSE(AppManager::Instance()->StartupDone());  // the wait goes on without a server
    EXPECT_TRUE(HomeShown(p));
}

TEST(AppStartup, StepsAfterTheLoginComeInTheNextFrame) {
    Program p;
    p.rt().Prefs().SetInt("Statement", 1);
    p.rt().Prefs().SetInt("DeviceChange", 1);
    ASSERT_TRUE(p.StepUntil([&] { return p.services.trace.Has("Network.Connect"); }, 2));
    // Lets the start-up settle into waiting for the login, so the time measured below begins with
    // the flag and not with earlier steps.
    p.app.StepFor(1);
    p.services.online.loginDone = true;
    const double doneAt = p.app.Clock().RealtimeSinceStartup();
    ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance()->StartupDone(); }, 2));
    // One frame of 0.01 to notice the login, then the half second of waiting that follows it. The
    // tolerance of two frames would not cover a slower polling of the flag.
    EXPECT_NEAR(p.app.Clock().RealtimeSinceStartup() - doneAt, 0.51, 0.02);
}

TEST(AppStartup, QuitRunsInOrderOnceEvenDuringTheStartUp) {
    Program p;
    // Stops as soon as the root exists, when the half-second wait before the home screen is still
    // running, so the quit meets an unfinished start-up.
    ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance() != nullptr; }, 1));
    // Two requests in the same frame and a third one after a frame together must run the shutdown
    // a single time.
    AppManager::Quit();
    AppManager::Quit();
    p.app.Step(0.01);
    AppManager::Quit();
    p.app.Step(0.01);
    EXPECT_TRUE(p.rt().Loop().HasQuit());
    const auto& t = p.services.trace;
    const std::vector<std::string> order = {
        "Home.StopScanFolder", "TextureMgr.ClearAllTexture", "Network.Logout",          "Network.SocketClose",
        "VS.SocketClose",      "InputManager.Dispose",       "FmodMusicManager.Dispose"};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        // A count of exactly one rules out both a repeated step and a missing one, so the index
        // comparison below needs no check for absent calls.
        EXPECT_EQ(t.Count(order[i]), 1);
        if (i) {
            EXPECT_LT(t.IndexOf(order[i - 1]), t.IndexOf(order[i]));
        }
    }
    EXPECT_EQ(p.rt().Prefs().GetInt("NormalExit"), 1);
    const auto lines = p.app.LogCapture().Lines();
    ASSERT_FALSE(lines.empty());
    // The message has to be the very last line, so a shutdown step that logs after it fails here.
    EXPECT_EQ(lines.back().text, "Application quit !");
}

TEST(AppStartup, FixedStepDriversInOrder) {
    Program p;
    ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance() != nullptr; }, 1));
    // Forgets the calls of the start-up, so the order below is that of the one frame stepped next.
    p.services.trace.calls.clear();
    // Long enough for at least one fixed step, which the fixed drivers must run before the frame's
    // own update.
    p.app.Step(0.03);
    const auto& t = p.services.trace;
    EXPECT_LT(t.IndexOf("GameRun._FixedUpdate"), t.IndexOf("SongDownloadManager._FixedUpdate"));
    EXPECT_LT(t.IndexOf("SongDownloadManager._FixedUpdate"), t.IndexOf("GameRun._Update"));
    EXPECT_GT(p.services.online.fixedUpdates, 0);
    EXPECT_GT(p.services.online.vsFixedUpdates, 0);
}

TEST(AppStartup, NarrowScreensMatchTheCanvasWidth) {
    struct Case {
        int w, h;
        bool narrow;
    };
    // The limit is 16:9, about 1.78: 1024x768 gives 1.33 and is narrow, 1920x1080 and 1280x720 lie
    // exactly on it and are not, and 2560x1080 gives 2.37.
    for (const Case c :
         {Case{1024, 768, true}, Case{1920, 1080, false}, Case{1280, 720, false}, Case{2560, 1080, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        testsupport::TestAppOptions o;
        o.screenWidth = c.w;
        o.screenHeight = c.h;
        Program p(o);
        // The answer must be right before any frame has run; the canvas is asked to match only
        // once the main scene is there.
        EXPECT_EQ(AppManager::isAspectChanged(), c.narrow);
        ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance() != nullptr; }, 1));
        EXPECT_EQ(p.services.trace.Has("CanvasScaler.MatchWidth"), c.narrow);
    }
}

TEST(AppStartup, TheCanvasMatchFollowsAWindowResizedAcross16By9) {
    Program p;
    ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance() != nullptr; }, 1));
    struct Case {
        int w, h;
        const char* match;  // what the next frame asks of the canvas; null: nothing
    };
    // The rows build on each other, each resizing the window the previous one left. 1000x700
    // (1.43) crosses to narrow, 900x900 (1.0) stays on that side and asks for nothing, and
    // 1920x1080 crosses back.
    const Case cases[] = {{1280, 720, nullptr},
                          {1000, 700, "CanvasScaler.MatchWidth"},
                          {900, 900, nullptr},  // still narrow
                          {1920, 1080, "CanvasScaler.MatchHeight"},
                          {2560, 1080, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Only calls recorded after this point belong to the resize, so the match made at start-up
        // is not counted.
        const size_t before = p.services.trace.calls.size();
        p.rt().SetScreenSize(c.w, c.h);
        p.app.Step(0.01);
        std::vector<std::string> asked;
        for (size_t i = before; i < p.services.trace.calls.size(); ++i) {
            const std::string& call = p.services.trace.calls[i];
            if (call.rfind("CanvasScaler.", 0) == 0) asked.push_back(call);
        }
        // Comparing whole lists also refuses a second request in the same frame, and any request
        // at all where match is null.
        EXPECT_EQ(asked, c.match ? std::vector<std::string>{c.match} : std::vector<std::string>{});
    }
}

TEST(AppStartup, FrameRateIsTheLastWindowOfAtLeastOneSecond) {
    Program p;
    ASSERT_TRUE(p.StepUntil([&] { return AppManager::Instance() != nullptr; }, 1));
    // Over one second, so at least one window closes with slow frames; the rest of them stay in
    // the window still open.
    p.app.StepFor(1.2, 0.02);  // 50 frames a second
    EXPECT_NEAR(AppManager::m_FPS, 50, 1.5);
    // That open window may mix both speeds and give a value between 50 and 100. It closes within
    // about a second, and 2.5 seconds leave room for a further window of fast frames alone.
    p.app.StepFor(2.5, 0.01);  // the window that closes here holds only the faster frames
    EXPECT_NEAR(AppManager::m_FPS, 100, 3);
}

TEST(AppStartup, TellsOnceOfTheStoredFilesFoundDamaged) {
    // The settings state is static and would carry over from another test; it is reset again at
    // the end for the tests that follow.
    Common::ResetSettingsState();
    Program p;
    p.rt().Prefs().SetInt("Statement", 1);
    p.rt().Prefs().SetInt("DeviceChange", 1);
    p.services.online.loginDone = true;
    const std::filesystem::path configs = AppConst::CustomConfigPath();
    // Written before the first frame, so the start-up finds them. One file breaks off in the
    // middle and is not JSON at all, the other is valid JSON but an array; both count as damaged.
    testsupport::WriteFile(configs / "LocalConfig.json", "{\"midiOffset\":");
    testsupport::WriteFile(configs / "KeyConfig.json", "[]");
    ASSERT_TRUE(
        p.StepUntil([&] { return AppManager::Instance() && AppManager::Instance()->StartupDone(); }, 5));
    std::vector<std::string> told;
    for (const auto& d : p.services.screens.dialogs) {
        // Other dialogs may come up as well; those about stored files are told apart by the file
        // names in their text.
        if (d.des.find(".json") != std::string::npos) told.push_back(d.des);
    }
    ASSERT_EQ(told.size(), 1u) << "one dialog for both files";
    // Both names fill one placeholder, separated by a space, with LocalConfig.json first.
    EXPECT_EQ(told[0],
              engine::FormatText(Language::Get("StoredFileDamaged"), "LocalConfig.json KeyConfig.json"));
    EXPECT_TRUE(std::filesystem::exists(configs / "LocalConfig.json.bad"));
    EXPECT_TRUE(std::filesystem::exists(configs / "KeyConfig.json.bad"));
    Common::ResetSettingsState();
}

TEST(AppStartup, ADamagedInstallationFileIsNamedOnTheMainCanvas) {
    struct Case {
        // The contents to replace in a copy of the data folder and, in without, the files to leave
        // out of it. An empty name in named means that no damage is expected.
        std::map<std::string, std::string> files;
        std::vector<std::string> without;
        std::string named;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {{{"Prefab/UI/MainCanvas.json", "{\"format\": \"chipfall-layout\", \"root\": "}},
         {},
         "Prefab/UI/MainCanvas.json",
         "Installation damaged: Prefab/UI/MainCanvas.json",
         "a broken layout"},
        {{},
         {"Txt/Language.txt"},
         "Txt/Language.txt",
         "Installation damaged: Txt/Language.txt",
         "no language table: the notice still has its words"},
        {{}, {"Pad.ini"}, "Pad.ini", "Installation damaged: Pad.ini", "a missing kit file"},
        {{}, {}, "", "", "a whole installation shows nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Common::ResetSettingsState();
        // Declared before the program, so the folder still exists while the program is torn down
        // at the end of each round.
        testsupport::TempDir data;
        testsupport::TestAppOptions options;
        // Has to be set before the program is built, since the constructor hands the options to
        // the app.
        options.dataFolder = testsupport::CopyDataFolder(data, c.files, c.without);
        Program p(options);
        p.rt().Prefs().SetInt("Statement", 1);
        p.rt().Prefs().SetInt("DeviceChange", 1);
        p.services.online.loginDone = true;
        ASSERT_TRUE(
            p.StepUntil([&] { return AppManager::Instance() && AppManager::Instance()->StartupDone(); }, 5));
        p.app.StepFor(0.1);  // a few frames more: panels made in the last one are drawn below it
        engine::GameObject* canvas = p.rt().FindWithTag("MainCanvas");
        ASSERT_NE(canvas, nullptr);
        engine::GameObject* notice = canvas->Find("InstallDamageNotice/Text");
        // For a whole installation the notice object must not exist at all, which is more than
        // being hidden or empty.
        if (c.named.empty()) {
            EXPECT_EQ(notice, nullptr);
            EXPECT_TRUE(p.rt().DamagedDataFiles().empty());
            continue;
        }
        ASSERT_NE(notice, nullptr);
        const std::string shown = notice->GetComponent<engine::Text>()->text();
        // Only the beginning is compared, so the notice may go on after the file name. The words
        // are fixed here and not looked up, because one row runs without the language table.
        EXPECT_TRUE(shown.starts_with(c.text)) << shown;
        // The exact list shows that one damaged file does not cause others to be reported.
        EXPECT_EQ(p.rt().DamagedDataFiles(), std::vector<std::string>{c.named});
        EXPECT_EQ(canvas->children().back(), notice->parent()) << "drawn above the rest";
    }
    Common::ResetSettingsState();
}
