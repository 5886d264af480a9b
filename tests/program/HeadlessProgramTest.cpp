// The program's own glue around the song library: the start-song options on the command line, the
// headless home screen's lists, and the start request built from a library entry.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/AppConst.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "game/GameRunConfig.h"
#include "library/Home.h"
#include "library/LibraryServices.h"
#include "net/Network.h"
#include "program/HeadlessHome.h"
#include "program/HeadlessRunScreens.h"
#include "program/ProgramLibraryOnline.h"
#include "program/StartSongHarness.h"
#include "support/RecordingServices.h"
#include "support/ScreenTestApp.h"
#include "support/TestApp.h"

namespace fs = std::filesystem;

// Each test drives one piece of the headless program through its public calls and reads the
// outcome from return values, a callback, the log or static state. Home, LibraryServices,
// Network::m_CurrentSong and the settings outlive a single test, so the tests that use them reset
// them. A home screen installed into LibraryServices is a local object passed by pointer, which is
// why ResetAll runs before it goes out of scope. The option test needs no app, only an argument
// array.
TEST(StartSongHarness, TakesItsOptionsOutOfTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> left;
        bool taken;
        std::string path;
        bool autoPlay;
    };
    // Options count as taken only when --start-song is followed by a value that isn't empty. The
    // first row goes from five arguments to two: the flag, its value and --auto are removed and
    // --headless stays. In the last three rows nothing is removed, not even --auto, which is left
    // in place when no song is named.
    const Case cases[] = {
        {{"chipfall", "--headless", "--start-song", "a/b", "--auto"},
         {"chipfall", "--headless"},
         true,
         "a/b",
         true},
        {{"chipfall", "--start-song", "x"}, {"chipfall"}, true, "x", false},
        {{"chipfall", "--auto", "--headless"}, {"chipfall", "--auto", "--headless"}, false, "", false},
        {{"chipfall", "--start-song"}, {"chipfall", "--start-song"}, false, "", false},
        {{"chipfall", "--start-song", ""}, {"chipfall", "--start-song", ""}, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        // The argument array needs writable characters, so the strings are copied out of the const
        // case. The copy must not be resized while argv points into it.
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (auto& a : storage) argv.push_back(a.data());
        // A C argument array ends in a null pointer that argc doesn't count.
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        const auto options = program::StartSongHarness::TakeOptions(argc, argv.data());
        ASSERT_EQ(options.has_value(), c.taken);
        // TakeOptions works in place: it lowers argc and closes the gaps in argv, so the remaining
        // arguments are the first argc pointers.
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left) << "the program's own parser sees the rest";
        if (options) {
            EXPECT_EQ(options->path, c.path);
            EXPECT_EQ(options->autoPlay, c.autoPlay);
        }
    }
}

TEST(HeadlessHome, ListsTheLocalRootInTheLogAndFindsItsItems) {
    testsupport::TestApp app;
    Home::Reset();
    AppConst::Initialize(ServerAndress::本机调试);
    app.Runtime().CreateObject("Language").AddComponent<Language>();
    // Box holds its chart one folder further down and Solo holds its chart directly, which is what
    // makes the first a box and the second a song in the list.
    testsupport::WriteFile(fs::path(AppConst::DtxFilePath()) / "Box/Song/a.dtx", "#TITLE A\n#00111: 01\n");
    testsupport::WriteFile(fs::path(AppConst::DtxFilePath()) / "Solo/s.dtx", "#TITLE S\n#00111: 01\n");
    program::HeadlessHome home;
    LibraryServices::Install(static_cast<ILibraryScreens*>(&home));
    std::vector<HomePanelType> lists;
    // Every listed panel is collected, so the comparison below catches a second listing as well as
    // a missing one.
    home.onList = [&](HomePanelType panel) { lists.push_back(panel); };
    EXPECT_FALSE(home.HomeIsActive());
    home.Show();
    // The folder scan runs on its own thread, and its result reaches the list in a later frame.
    // Each round therefore waits for the scan and then steps the app. The limit of 200 steps, two
    // seconds of app time, ends the loop when no list comes.
    for (int i = 0; i < 200 && lists.empty(); ++i) {
        if (Home::m_ThreadScanFolder) {
            while (!Home::m_ThreadScanFolder->IsDone()) std::this_thread::yield();
        }
        app.Step(0.01);
    }
    ASSERT_EQ(lists, std::vector<HomePanelType>{HomePanelType::RootFolder});
    // The two entries are Box and Solo; the song inside Box isn't counted at the root.
    EXPECT_TRUE(app.LogCapture().Contains("Library grid: 2 entries"));
    EXPECT_TRUE(app.LogCapture().Contains("  [box]  Box (Box)"));
    EXPECT_TRUE(app.LogCapture().Contains("  [song] Solo (Solo)"));
    const auto item = home.FindItem(HomePanelType::RootFolder, "Solo");
    ASSERT_NE(item, nullptr);
    // The entry refers back to its item through a weak pointer, so the link doesn't keep the item
    // alive.
    EXPECT_EQ(item->Entry()->m_ItemUI.lock(), item);
    // A lookup covers the items of the given panel only: the song inside Box isn't among the
    // root's items, and Solo isn't among the subfolder's.
    EXPECT_EQ(home.FindItem(HomePanelType::RootFolder, "Box/Song"), nullptr);
    EXPECT_EQ(home.FindItem(HomePanelType::SubFolder, "Solo"), nullptr);
    Home::Reset();
    LibraryServices::ResetAll();
}

TEST(ProgramLibraryOnline, TheStartRequestCarriesTheRunOptionsAndTheChartsDigest) {
    struct Case {
        SongStart start;
        bool isPK, isPhotobomb;
        float speed;
    };
    testsupport::TestApp app;
    Common::ResetSettingsState();
    LocalConfig::speed = 1.5;
    LocalConfig::isPhotobomb = true;
    // Three bytes are enough, because the digest is taken over the file's raw bytes and the text
    // needn't be a playable chart.
    testsupport::WriteFile(app.Dir() / "song/a.dtx", "abc");
    auto song = std::make_shared<Folder>(FolderType::Song);
    song->dtxFullPath = (app.Dir() / "song/a.dtx").string();
    song->curFolder = "Pack/song";
    song->title = "Title";
    song->artist = "Artist";
    // The stored settings are speed 1.5 and photobomb on. The photobomb flag comes from the start,
    // so the last two rows expect it off despite the stored value. The last flag of a start sets
    // the speed to 1, so only the third row, where it is false, keeps 1.5.
    const Case cases[] = {
        {{song, false, true, true}, false, true, 1.0f},
        {{song, false, false, true}, false, false, 1.0f},
        {{song, true, false, false}, true, false, 1.5f},
    };
    for (const auto& c : cases) {
        // The request is static and the digest is kept in the shared entry. Both are cleared so
        // that each round has to produce them again.
        Network::m_CurrentSong.reset();
        song->md5.clear();
        program::ProgramLibraryOnline online;
        online.StartGame(c.start);
        ASSERT_TRUE(Network::m_CurrentSong.has_value());
        EXPECT_TRUE(online.StartIsPending());
        const StartGameRequest& request = *Network::m_CurrentSong;
        ASSERT_TRUE(request.song.has_value());
        EXPECT_EQ(request.song->curFolder, "Pack/song");
        EXPECT_EQ(request.song->title, "Title");
        EXPECT_EQ(request.song->md5, "900150983CD24FB0D6963F7D28E17F72") << "MD5 of \"abc\"";
        EXPECT_EQ(song->md5, request.song->md5) << "kept in the entry for the results";
        // Given a pointer, any_cast returns null for another type instead of throwing, so a wrong
        // type shows up in the assertion.
        const auto* options = std::any_cast<GameRunConfig>(&request.runConfig);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->isPK, c.isPK);
        // The request carries the PK flag twice, in itself and in its run options, and the two
        // have to agree.
        EXPECT_EQ(request.isPK, c.isPK);
        EXPECT_EQ(options->isPhotobomb, c.isPhotobomb);
        EXPECT_FLOAT_EQ(options->speed, c.speed);
    }
    Network::m_CurrentSong.reset();
    Common::ResetSettingsState();
}

TEST(HeadlessRunScreens, KeepsTheHomeScreenAndHandsEverythingElseOn) {
    testsupport::TestApp app;
    Home::Reset();
    AppConst::Initialize(ServerAndress::本机调试);
    testsupport::CallTrace trace;
    testsupport::RecordingScreens next(trace);
    program::HeadlessHome home;
    // The wrapper works on both objects, so they are declared before it and outlive it.
    program::HeadlessRunScreens screens(home, next);
    LibraryServices::Install(static_cast<ILibraryScreens*>(&home));
    screens.MessageBoxShow("Title", "Text", MessageBoxType::Done, nullptr, nullptr, 30);
    screens.RightTipsInsertMsg("Tip", "Content", 2, 0);
    ASSERT_EQ(next.dialogs.size(), 1u);
    EXPECT_EQ(next.dialogs[0].des, "Text");
    ASSERT_EQ(next.tips.size(), 1u);
    EXPECT_FALSE(home.HomeIsActive());
    screens.HomeShow();
    EXPECT_TRUE(home.HomeIsActive());
    // The trace belongs to the recorder behind the wrapper, so this entry shows that HomeShow is
    // passed on as well as carried out on the headless home.
    EXPECT_TRUE(trace.Has("HomeUI.Show"));
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::LocalLib) << "the local root is listed";
    Home::Reset();
    LibraryServices::ResetAll();
}

TEST(HeadlessRunScreens, TheMainBackdropGivesWayToTheRunAndComesBackWithTheHome) {
    testsupport::ScreenTestApp app;
    Home::Reset();
    testsupport::CallTrace trace;
    testsupport::RecordingScreens next(trace);
    program::HeadlessHome home;
    program::HeadlessRunScreens screens(home, next);
    LibraryServices::Install(static_cast<ILibraryScreens*>(&home));
    engine::GameObject* backdrop = app.Runtime().FindWithTag("MainCanvas")->Find("Background");
    ASSERT_NE(backdrop, nullptr);
    ASSERT_TRUE(backdrop->activeSelf());
    // Hiding needs no earlier HomeShow: the backdrop is on from the start and goes off with this
    // call alone.
    screens.HomeHide();
    EXPECT_FALSE(backdrop->activeSelf()) << "it would cover the lane scene";
    screens.HomeShow();
    EXPECT_TRUE(backdrop->activeSelf());
    Home::Reset();
    LibraryServices::ResetAll();
}
