// Clicks on the library's items: selection and level choice, entering boxes and coming back, and the
// start of a song with each of its refusals, the photobomb rule and random start.
#include <gtest/gtest.h>

#include "core/LocalConfig.h"
#include "engine/text/TextFormat.h"
#include "library/DownloadTask.h"
#include "library/LibraryWorld.h"

using librarytest::Chart;
using librarytest::LibraryWorld;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// A song of three levels with a preview sound.
void ThreeLevels(const fs::path& folder) {
    // The levels are counted from 0 in the rest of the tests: A is 0, B is 1 and C is 2.
    WriteFile(folder / "set.def",
              "#TITLE Three\n#PREVIEW pre.ogg\n#L1LABEL A\n#L1FILE a.dtx\n#L2LABEL B\n#L2FILE b.dtx\n"
              "#L3LABEL C\n#L3FILE c.dtx\n");
    for (const char* chart : {"a.dtx", "b.dtx", "c.dtx"}) WriteFile(folder / chart, Chart(chart));
    WriteFile(folder / "pre.ogg", "ogg");
}

// The base class is built first, so the roots exist when the songs are written, and ShowLocalRoot
// comes last because it lists what is on disk at that moment. A test can click at once, but a song
// it adds later is not in the grid.
struct Selected : LibraryWorld {
    Selected() {
        ThreeLevels(Local() / "three");
        WriteFile(Local() / "two/t.dtx", Chart("Two"));
        WriteFile(Local() / "Box/inner/i.dtx", Chart("Inner"));
        WriteFile(Local() / "Box/inner2/i.dtx", Chart("Inner 2"));
        ShowLocalRoot();
    }
    // The item is not checked, so the folder must be one that the root's grid holds. The entry is
    // shared with the item, not copied: what a test changes in it is what Home::StartGame sees.
    std::shared_ptr<Folder> Entry(const std::string& folder) {
        return library.Item(folder, HomePanelType::RootFolder)->Entry();
    }
    void Start(const std::string& folder) {
        Click(folder, HomePanelType::RootFolder);
        Click(folder, HomePanelType::RootFolder);
    }
};

}  // namespace

TEST(HomeSelection, AFirstClickReadsTheSongAndTheStoredLevelASecondStartsIt) {
    Selected w;
    // The file is written after the root was listed and still takes effect, because the song's
    // level is read at the first click. Index 2 is the third level.
    WriteFile(LibraryWorld::Local() / "three/SongConfig.json", R"({"selectedLevel": 2})");
    w.Click("three", HomePanelType::RootFolder);
    const auto entry = w.Entry("three");
    EXPECT_EQ(Home::selectedItem, w.library.Item("three", HomePanelType::RootFolder));
    EXPECT_EQ(entry->dtxLabel, "C") << "the stored third level";
    EXPECT_EQ(entry->dtxFullPath, (LibraryWorld::Local() / "three/c.dtx").string());
    EXPECT_TRUE(w.library.Has("RefreshSongLevelList 2"));
    EXPECT_TRUE(w.library.Has("PlayPreviewSound " + (LibraryWorld::Local() / "three/pre.ogg").string()));
    EXPECT_TRUE(w.library.Has("GetSongStory 0 Three")) << "a local song has no package saying otherwise";
    EXPECT_TRUE(w.library.Has("RefreshRightPanel Three"));
    EXPECT_TRUE(w.library.Item("three", HomePanelType::RootFolder)->IsSelected());
    EXPECT_TRUE(w.library.starts.empty());

    w.Click("three", HomePanelType::RootFolder);
    ASSERT_EQ(w.library.starts.size(), 1u);
    const SongStart& start = w.library.starts[0];
    // The start carries the very entry of the list, so both sides see the same chosen level.
    EXPECT_EQ(start.song, entry);
    EXPECT_FALSE(start.isPK);
    EXPECT_FALSE(start.keepPhotobomb);
    EXPECT_TRUE(start.resetSpeed);
    EXPECT_TRUE(w.app.Runtime().Prefs().HasKey("FirstPlay"));
    EXPECT_TRUE(w.library.Has("PlaySoundEffect Change"));

    // While the start waits for the server, clicks change nothing; 2 s later they count again.
    w.Click("two", HomePanelType::RootFolder);
    EXPECT_EQ(Home::selectedItem->Entry(), entry);
    // Just over the 2 s after which the start button is freed.
    w.app.StepFor(2.05);
    EXPECT_TRUE(w.library.Has("ResetStartButton"));
    w.Click("two", HomePanelType::RootFolder);
    EXPECT_EQ(Home::selectedItem->Entry(), w.Entry("two"));
    // The last value recorded by the old item is false: it was told that the selection moved on.
    EXPECT_TRUE(w.library.Item("three", HomePanelType::RootFolder)->selected.back() == false);
}

TEST(HomeSelection, LevelChoiceStaysWithinTheLevels) {
    Selected w;
    WriteFile(LibraryWorld::Local() / "three/SongConfig.json", R"({"selectedLevel": 7})");
    w.Click("three", HomePanelType::RootFolder);
    const auto entry = w.Entry("three");
    EXPECT_EQ(entry->dtxLabel, "A") << "a stored index beyond the levels keeps the first";
    // True means that the level changed. With three levels the range is 0 to 2, so -1 and 3 lie
    // just outside it, and 0 is refused because it is already chosen.
    EXPECT_FALSE(Home::ChooseSongLevel(0)) << "the level chosen already";
    EXPECT_FALSE(Home::ChooseSongLevel(-1));
    EXPECT_FALSE(Home::ChooseSongLevel(3));
    EXPECT_TRUE(Home::ChooseSongLevel(1));
    // The file name and the full path have to change together, or the start would load the chart
    // of the former level.
    EXPECT_EQ(entry->dtxFile, "b.dtx");
    EXPECT_EQ(entry->dtxFullPath, (LibraryWorld::Local() / "three/b.dtx").string());
}

TEST(HomeSelection, EnteringABoxAndGoingBackSelectsTheBoxAgain) {
    Selected w;
    w.Click("Box", HomePanelType::RootFolder);
    w.Click("Box", HomePanelType::RootFolder);
    ASSERT_TRUE(w.StepUntil([&] { return w.library.LastList(HomePanelType::SubFolder) != nullptr; }));
    EXPECT_EQ(Home::selectedItem, nullptr);
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::SubFolder);
    // The item is fetched before going back, so the comparison below shows that the selection
    // returns to this same object and not to a new one for the same folder.
    const auto box = w.library.Item("Box", HomePanelType::RootFolder);
    auto back = w.library.BackRow();
    ASSERT_NE(back, nullptr);
    // The back row follows the rule of the other items: one click selects it, the next one acts.
    back->Entry()->onClick(back);
    back->Entry()->onClick(back);
    EXPECT_EQ(Home::selectedItem, box);
    EXPECT_TRUE(box->IsSelected());
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::LocalLib);
    EXPECT_TRUE(w.library.Has("ClearPreviewSprite"));
    EXPECT_EQ(w.library.lists.back().panel, HomePanelType::RootFolder) << "the root's grid, from the cache";
}

TEST(HomeSelection, EveryRefusalOfAStart) {
    struct Case {
        const char* why;
        std::function<void(Selected&, Folder&)> arrange;
        const char* dialog;  // language key of the dialog's text
        MessageBoxType type;
    };
    // Each arrange runs after the click has selected and read the song, so the start would succeed
    // without the change it makes.
    const Case cases[] = {
        {"a download is listed",
         [](Selected&, Folder&) {
             // The task belongs to no entry at all, yet it blocks the start of a song that is
             // itself complete.
             SongDownloadManager::m_DownloadTasks.push_back(std::make_shared<DownloadTask>(
                 std::weak_ptr<Folder>(), "", "", "https://cdn.example/x.zip", 0));
         },
         "WaitDownloadToStart", MessageBoxType::Done},
        {"its own package downloads", [](Selected&, Folder& e) { e.state = DownloadState::Downloading; },
         "WaitDownloadToStart", MessageBoxType::Done},
        {"its package is not on storage", [](Selected&, Folder& e) { e.state = DownloadState::NeedDownload; },
         "PKTips1", MessageBoxType::YesOrNo},
        {"its chart cannot be read, and a local song has no package to download again",
         [](Selected&, Folder& e) {
             // The click has already filled in dtxFullPath. It is cleared along with the files, so
             // that nothing from the earlier reading is left to start from.
             e.dtxFullPath.clear();
             fs::remove_all(LibraryWorld::Local() / "two");
         },
         "LocalSongUnreadable", MessageBoxType::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new world for each case keeps them apart: the task listed by the first case must be
        // gone when the last one expects no tasks.
        Selected w;
        w.Click("two", HomePanelType::RootFolder);
        c.arrange(w, *w.Entry("two"));
        Home::StartGame(false);
        EXPECT_TRUE(w.library.starts.empty());
        ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
        const auto& dialog = w.services.screens.dialogs[0];
        EXPECT_EQ(dialog.title, Language::Get("Tips"));
        EXPECT_EQ(dialog.type, c.type);
        if (std::string(c.dialog) == "PKTips1") {
            // The song lies in the local root and has no package, so the name put into the text is
            // empty.
            EXPECT_EQ(dialog.des, engine::FormatText(Language::Get("PKTips1"), ""));
        } else if (std::string(c.dialog) == "LocalSongUnreadable") {
            EXPECT_FALSE(Language::Get(c.dialog).empty());
            EXPECT_EQ(dialog.des,
                      engine::FormatText(Language::Get(c.dialog), Home::FullPath(*w.Entry("two"))));
            // A dialog of type Done may come without a confirm action. If there is one, it is run
            // to show that pressing the button starts no download either.
            if (dialog.confirm) dialog.confirm();
            EXPECT_TRUE(SongDownloadManager::m_DownloadTasks.empty()) << "nothing is downloaded";
        } else {
            EXPECT_EQ(dialog.des, Language::Get(c.dialog));
        }
    }
}

TEST(HomeSelection, APackageSongWhoseChartCannotBeReadOffersTheDownloadAgain) {
    LibraryWorld w;
    WriteFile(LibraryWorld::Net() / "Pack/far/f.dtx", Chart("Far"));
    Home::serverFolderInfo = FolderInfo::FromJson(nlohmann::json::parse(
        R"({"folderList":[{"folderPath":"Pack","songList":[{"song_id":4,"title":"Far","songPath":"Pack/far"}]}]})"));
    Home::EnterSubFolder(LibraryWorld::Net().string(), "Pack", ScrollViewType::SubFolder);
    ASSERT_TRUE(w.StepUntil([&] { return !w.library.lists.empty(); }));
    // One click selects and reads the song. The checks below need that reading to succeed before
    // the files are taken away.
    w.Click("Pack/far");
    ASSERT_TRUE(w.services.screens.dialogs.empty()) << "on storage: no question yet";
    const auto entry = Home::selectedItem->Entry();
    entry->dtxFullPath.clear();
    fs::remove_all(LibraryWorld::Net() / "Pack/far");
    Home::StartGame(false);
    ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
    // This is where a package song differs from a local one: the same failure leads to a question,
    // as there is something to download.
    EXPECT_EQ(w.services.screens.dialogs[0].type, MessageBoxType::YesOrNo);
    EXPECT_EQ(w.services.screens.dialogs[0].des, Language::Get("SongHasExpired"));
}

TEST(HomeSelection, TheServersExpiryOfALocalSongOffersNoDownload) {
    Selected w;
    w.Click("two", HomePanelType::RootFolder);
    // Called directly, as if the server had answered. The text passed in is not the one shown: for
    // a local song it is replaced by LocalSongExpired with the song's folder.
    Home::SongHasExpired(Language::Get("SongHasExpired"), "", false);
    ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
    const auto& dialog = w.services.screens.dialogs[0];
    EXPECT_EQ(dialog.type, MessageBoxType::Done);
    EXPECT_FALSE(Language::Get("LocalSongExpired").empty());
    EXPECT_EQ(dialog.des,
              engine::FormatText(Language::Get("LocalSongExpired"), Home::FullPath(*w.Entry("two"))));
    if (dialog.confirm) dialog.confirm();
    EXPECT_TRUE(SongDownloadManager::m_DownloadTasks.empty());
}

TEST(HomeSelection, APackageSongNotOnStorageNamesItsPackage) {
    LibraryWorld w;
    Home::serverFolderInfo = FolderInfo::FromJson(nlohmann::json::parse(
        R"({"folderList":[{"folderPath":"Pack","songList":[{"song_id":4,"title":"Far","songPath":"Pack/far"}]}]})"));
    Home::EnterSubFolder(LibraryWorld::Net().string(), "Pack", ScrollViewType::SubFolder);
    ASSERT_TRUE(w.StepUntil([&] { return !w.library.lists.empty(); }));
    w.Click("Pack/far");
    w.Click("Pack/far");
    ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
    EXPECT_EQ(w.services.screens.dialogs[0].des, engine::FormatText(Language::Get("PKTips1"), "Pack"));
    // The comparison above would also pass if the language text had no place for the name, since
    // both sides would lack it. This line makes sure that the name is really shown.
    EXPECT_NE(w.services.screens.dialogs[0].des.find("Pack"), std::string::npos);
}

TEST(HomeSelection, QuickStartsAreRefusedFromTheSeventhUntilFiveSecondsAfterTheLastAccepted) {
    Selected w;
    w.Click("two", HomePanelType::RootFolder);
    const double t0 = w.app.Clock().RealtimeSinceStartup();
    struct Case {
        double at;
        bool accepted;
    };
    // The six starts from 0 to 5 s pass. The one at 6 s is the seventh, 1 s after the last
    // accepted, and at 9.9 s it is 4.9 s, still too early. At 10 s exactly 5 s have gone by. The
    // refused tries do not push this moment back, or 10 s would be refused as well.
    const Case cases[] = {{0, true}, {1, true},  {2, true},    {3, true},  {4, true},
                          {5, true}, {6, false}, {9.9, false}, {10, true}, {10.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // The clock is moved without stepping the application. StartGame is called directly, so
        // the 2 s during which clicks are ignored after a start do not apply.
        w.app.Clock().Set(t0 + c.at);
        const size_t before = w.library.starts.size();
        w.services.screens.dialogs.clear();
        Home::StartGame(false);
        EXPECT_EQ(w.library.starts.size() > before, c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
            EXPECT_EQ(w.services.screens.dialogs[0].des, Language::Get("OperationFrequent"));
        }
    }
    // Two starts were accepted from 10 s on, but the count is 1: the one that begins it anew is
    // not itself counted.
    EXPECT_EQ(Home::EnterGameCount, 1) << "the count began again at 10 s";
}

TEST(HomeSelection, AVideoOnlySongPlaysEvenWhileADownloadIsListed) {
    LibraryWorld w;
    // The song names a video and no chart. The case of the name differs from the file on disk, and
    // the path played must be the one on disk.
    WriteFile(LibraryWorld::Local() / "clip/set.def", "#TITLE Clip\n#MPEG Movie.MP4\n");
    WriteFile(LibraryWorld::Local() / "clip/movie.mp4", "mp4");
    // With a task listed, a song with a chart would be refused with WaitDownloadToStart.
    SongDownloadManager::m_DownloadTasks.push_back(
        std::make_shared<DownloadTask>(std::weak_ptr<Folder>(), "", "", "https://cdn.example/x.zip", 0));
    w.ShowLocalRoot();
    w.Click("clip", HomePanelType::RootFolder);
    w.Click("clip", HomePanelType::RootFolder);
    EXPECT_TRUE(w.library.Has("HomeHide"));
    EXPECT_TRUE(w.library.Has("PlayVideo " + (LibraryWorld::Local() / "clip/movie.mp4").string()));
    EXPECT_TRUE(w.library.starts.empty());
    EXPECT_TRUE(w.services.screens.dialogs.empty());
    // Playing a video does not add to the count that limits quick starts.
    EXPECT_EQ(Home::EnterGameCount, 0);
}

TEST(HomeSelection, OnlyADownloadedSongStartedWithoutARoomKeepsThePhotobombOption) {
    struct Case {
        bool packaged;
        bool createRoom;
        bool keep;
    };
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(std::string(c.packaged ? "package" : "local") + (c.createRoom ? ", create room" : ""));
        LibraryWorld w;
        const fs::path root = c.packaged ? LibraryWorld::Net() : LibraryWorld::Local();
        WriteFile(root / "pack/song/a.dtx", Chart("S"));
        // The entry is made by hand and selected without a listing or a click, so StartGame has to
        // read the chart by itself.
        auto entry = std::make_shared<Folder>(FolderType::Song);
        entry->rootFolder = root.string();
        entry->curFolder = "pack/song";
        Home::selectedItem = std::make_shared<testsupport::FakeItemView>(entry);
        Home::StartGame(c.createRoom);
        ASSERT_EQ(w.library.starts.size(), 1u);
        EXPECT_EQ(w.library.starts[0].keepPhotobomb, c.keep);
        EXPECT_EQ(w.library.starts[0].isPK, c.createRoom);
        w.app.StepFor(2.1);
        EXPECT_EQ(w.library.Has("ResetStartButton"), !c.createRoom) << "a room's start is not reset";
    }
}

TEST(HomeSelection, RandomStartTakesTheHeadOfTheListAndPlaysEachSongOnce) {
    Selected w;
    w.Click("Box", HomePanelType::RootFolder);
    w.Click("Box", HomePanelType::RootFolder);
    ASSERT_TRUE(w.StepUntil([&] { return w.library.LastList(HomePanelType::SubFolder) != nullptr; }));
    // Random start needs the shown list, and this click also gives it a selected song, which is
    // moved to the head of the list below.
    w.Click("Box/inner");
    Home::RandomStart();
    ASSERT_EQ(Home::randomList.size(), 2u) << "the shown songs, not the back row";
    // The selected song at the head of the shuffled list.
    std::stable_partition(Home::randomList.begin(), Home::randomList.end(),
                          [](const auto& item) { return item == Home::selectedItem; });
    ASSERT_TRUE(w.StepUntil([&] { return !w.library.starts.empty(); }, 8));
    EXPECT_EQ(w.library.starts[0].song->curFolder, "Box/inner");
    // The song leaves the list when it is started, which is what keeps it from being played twice.
    EXPECT_EQ(Home::randomList.size(), 1u);

    // No server answers in this test, so the pending start is cleared by hand before the next one.
    w.library.pending = false;
    const double firstStart = w.app.Clock().RealtimeSinceStartup();
    // One song is left in the list. A rebuilt list would hold both again and could start Box/inner
    // a second time.
    Home::RandomStart();
    ASSERT_TRUE(w.StepUntil([&] { return w.library.starts.size() == 2; }, 10));
    EXPECT_EQ(w.library.starts[1].song->curFolder, "Box/inner2") << "the list is not rebuilt";
    EXPECT_EQ(Home::selectedItem->Entry()->curFolder, "Box/inner2");
    // The chosen song may lie outside the visible part of the list, so it has to be scrolled to.
    EXPECT_GT(w.library.Item("Box/inner2")->scrolls, 0);
    // firstStart is read once the waiting loop has noticed the start, which can be slightly after
    // the start itself, so the measured 3 + 3 = 6 s may come out a little short. The 0.02 s allow
    // for that.
    EXPECT_GE(w.app.Clock().RealtimeSinceStartup() - firstStart, 6.0 - 0.02)
        << "3 s after the last start, then 3 s more";
}
