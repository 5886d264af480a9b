// Listing the two song roots: what counts as a song or a box, the order, the back rows, the cache,
// stopping a job, package songs on or off storage, and folders that cannot or must not be entered.
#include <gtest/gtest.h>

#include <thread>

#include "library/LibraryWorld.h"
#include "support/TestApp.h"

using librarytest::Chart;
using librarytest::LibraryWorld;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Lists song folders and packages through Home, with real files on disk, and reads the outcome
// from the recording library that LibraryWorld offers in place of a screen. EnterSubFolder starts
// a job, and its list arrives in library.lists while the application is stepped, so the tests wait
// with StepUntil or go through ShowLocalRoot. The list of a local folder is then kept in
// Home::cacheList under its full path, and a second visit is answered from there within the call.
// Package lists are built from the tree in Home::serverFolderInfo, with the disk deciding what
// counts as downloaded. The sort order is checked apart from all this, on bare pairs of Folder.
TEST(HomeListing, TellsSongsFromBoxesAndSortsBoxesFirst) {
    LibraryWorld w;
    const fs::path root = LibraryWorld::Local();
    WriteFile(root / "Zeta/set.def", "#TITLE Zeta\n#L1FILE z.dtx\n");
    WriteFile(root / "Zeta/z.dtx", Chart("Zeta"));
    WriteFile(root / "Zeta/extras/hidden/h.dtx", Chart("Hidden"));  // inside a song: never listed
    WriteFile(root / "alpha/only.MID", "MThd");                     // one MIDI file is a song
    WriteFile(root / "Rock/pre.jpg", "jpg");
    WriteFile(root / "Rock/inner/a.dtx", Chart("Inner"));
    // The box takes its title and level from this file. The two names in it are treated
    // differently: the picture's becomes cover.png in lower case, while the sound's keeps its
    // spelling, Pre.ogg.
    WriteFile(root / "Rock/box.def", "#TITLE Rock Box\n#LEVEL 4\n#PREIMAGE Cover.PNG\n#PREVIEW Pre.ogg\n");
    // A folder without a chart is a box even when there is nothing in it to enter but a picture.
    WriteFile(root / "beta box/pre.jpg", "jpg");
    WriteFile(root / "loose.dtx", Chart("Loose"));  // a file in the root is not an entry

    const auto* list = w.ShowLocalRoot();
    ASSERT_NE(list, nullptr);
    // Plain byte order would put "Rock" before "beta box" and "Zeta" before "alpha", since
    // capitals have the smaller codes.
    EXPECT_EQ(list->Folders(), (std::vector<std::string>{"beta box", "Rock", "alpha", "Zeta"}))
        << "boxes first, then songs, each by name case-blind";
    EXPECT_EQ(list->Titles(), (std::vector<std::string>{"beta box", "Rock Box", "alpha", "Zeta"}));
    EXPECT_EQ(list->back, nullptr) << "the local root's grid has no back row";
    const auto& rock = *list->list[1];
    EXPECT_EQ(rock.folderType, FolderType::Folder);
    EXPECT_EQ(rock.level, 4);
    EXPECT_EQ(rock.preImage, "cover.png");
    EXPECT_EQ(rock.preSound, "Pre.ogg");
    EXPECT_EQ(list->list[2]->folderType, FolderType::Song);
    EXPECT_EQ(list->list[2]->rootFolder, root.string());
    EXPECT_TRUE(w.library.Has("HomeShow RootFolder"));
    EXPECT_FALSE(w.library.progress.empty());
    EXPECT_FALSE(w.library.progress.back().active) << "the progress bar is hidden at the end";
}

TEST(HomeListing, EnteringABoxListsItsSongsWithABackRowAndCachesTheList) {
    LibraryWorld w;
    const fs::path root = LibraryWorld::Local();
    WriteFile(root / "Box/One/a.dtx", Chart("One"));
    WriteFile(root / "Box/Two/set.def", "#TITLE Two\n#L1FILE b.dtx\n");
    WriteFile(root / "Box/Two/b.dtx", Chart("Two"));
    w.ShowLocalRoot();
    // The first click selects the box and the second one enters it.
    w.Click("Box", HomePanelType::RootFolder);
    w.Click("Box", HomePanelType::RootFolder);
    ASSERT_TRUE(w.StepUntil([&] { return w.library.LastList(HomePanelType::SubFolder) != nullptr; }));
    const auto* songs = w.library.LastList(HomePanelType::SubFolder);
    EXPECT_EQ(songs->Folders(), (std::vector<std::string>{"Box/One", "Box/Two"}));
    ASSERT_NE(songs->back, nullptr);
    EXPECT_EQ(songs->back->curFolder, "") << "the back row leads to the root";
    EXPECT_EQ(Home::curEnterFolder, "Box");
    EXPECT_TRUE(w.app.Runtime().Prefs().HasKey("FirstTipsDownload"));

    // A second visit comes from the cache at once, without a job or a progress bar.
    fs::remove_all(root / "Box/One");
    const size_t progressBefore = w.library.progress.size();
    const size_t listsBefore = w.library.lists.size();
    // The pointer is kept for comparison alone and is not followed.
    const LibraryJob* jobBefore = Home::m_ThreadScanFolder.get();
    Home::EnterSubFolder(root.string(), "Box", ScrollViewType::SubFolder);
    // There is no step between the call and this check, so a cached list has to be shown before
    // EnterSubFolder returns.
    ASSERT_EQ(w.library.lists.size(), listsBefore + 1);
    // Box/One is no longer on disk, so its presence shows that the folder was not walked again.
    EXPECT_EQ(w.library.lists.back().Folders(), (std::vector<std::string>{"Box/One", "Box/Two"}));
    EXPECT_EQ(w.library.lists.back().songPkgName, "Box");
    EXPECT_EQ(Home::m_ThreadScanFolder.get(), jobBefore) << "no new job";
    // A second of steps gives a late progress call the chance to show itself.
    w.app.StepFor(1);
    EXPECT_EQ(w.library.progress.size(), progressBefore);
}

TEST(HomeListing, AStoppedJobNeverShowsOrCachesItsList) {
    LibraryWorld w;
    const fs::path root = LibraryWorld::Local();
    for (int i = 0; i < 50; ++i) WriteFile(root / ("s" + std::to_string(i)) / "a.dtx", Chart("S"));
    WriteFile(root / "Other/x/a.dtx", Chart("X"));
    Home::EnterSubFolder(root.string(), "", ScrollViewType::LocalLib);
    w.app.StepFor(0.12);  // the thread has started
    ASSERT_NE(Home::m_ThreadScanFolder, nullptr);
    Home::StopScanFolder();
    // A new job on another folder: the old one's results must not reach it.
    Home::EnterSubFolder(root.string(), "Other", ScrollViewType::SubFolder);
    // The wait is for the new folder's cache entry, whose key is the root, a slash and the folder.
    ASSERT_TRUE(w.StepUntil([&] { return Home::cacheList.count(root.string() + "/Other") > 0; }));
    // The stopped job gets another second in which a late result would turn up.
    w.app.StepFor(1);
    // A list cached from a stopped walk would be served on later visits as if it were complete.
    EXPECT_EQ(Home::cacheList.count(root.string()), 0u);
    ASSERT_EQ(w.library.lists.size(), 1u);
    EXPECT_EQ(w.library.lists[0].Folders(), (std::vector<std::string>{"Other/x"}));
}

TEST(HomeListing, AMissingFolderGivesAnEmptyList) {
    LibraryWorld w;
    // Even a folder that does not exist must deliver a list, because the back row that comes with
    // it is the player's way out.
    Home::EnterSubFolder(LibraryWorld::Local().string(), "gone", ScrollViewType::SubFolder);
    ASSERT_TRUE(w.StepUntil([&] { return !w.library.lists.empty(); }));
    EXPECT_TRUE(w.library.lists[0].list.empty());
    ASSERT_NE(w.library.lists[0].back, nullptr);
}

TEST(HomeListing, LinksOutOfTheRootAreNotListedAndUnreadableFoldersDoNotStopTheJob) {
    LibraryWorld w;
    const fs::path root = LibraryWorld::Local();
    testsupport::TempDir outside;
    WriteFile(outside / "Song/a.dtx", Chart("Outside"));
    WriteFile(root / "Inside/Song/a.dtx", Chart("Inside"));
    // Three links with different fates: OutLink leaves the root and is dropped, InLink stays
    // inside and is listed as the song it points to, and Inside/Loop leads back to the root, so a
    // walk that followed it without a check would not end.
    fs::create_directory_symlink(outside / "Song", root / "OutLink");
    fs::create_directory_symlink(root / "Inside/Song", root / "InLink");
    fs::create_directory_symlink(root, root / "Inside/Loop");
    fs::create_directories(root / "Locked");
    // A process with root rights can read the folder all the same. It is empty, so the expected
    // list does not depend on who runs the test.
    fs::permissions(root / "Locked", fs::perms::none);

    const auto* list = w.ShowLocalRoot();
    ASSERT_NE(list, nullptr);
    // The rights are given back so that the folder can be opened again when the tree is removed.
    fs::permissions(root / "Locked", fs::perms::owner_all);
    // Locked cannot be looked into and is listed as a box. InLink comes last because it is a song.
    EXPECT_EQ(list->Folders(), (std::vector<std::string>{"Inside", "Locked", "InLink"}));
}

TEST(HomeListing, PackageSongsOnStorageAreDoneAndTheOthersNeedADownload) {
    LibraryWorld w;
    // Of the two songs in the tree below, this one alone has files, which is what makes their
    // states differ.
    WriteFile(LibraryWorld::Net() / "PackA/Here/a.dtx", Chart("Here"));
    Home::serverFolderInfo = FolderInfo::FromJson(nlohmann::json::parse(R"({"folderList":[
        {"folderid":1,"folderPath":"PackA","songList":[
            {"song_id":11,"title":"Here","songPath":"PackA/Here"},
            {"song_id":12,"title":"Away","songPath":"PackA/Away"}]}]})"));
    const std::string net = LibraryWorld::Net().string();
    Home::EnterSubFolder(net, "PackA", ScrollViewType::SubFolder);
    ASSERT_TRUE(w.StepUntil([&] { return !w.library.lists.empty(); }));
    const auto& list = w.library.lists[0];
    // By name, Away would come before Here; the download state ranks higher.
    EXPECT_EQ(list.Folders(), (std::vector<std::string>{"PackA/Here", "PackA/Away"})) << "downloaded first";
    EXPECT_EQ(list.list[0]->state, DownloadState::Done);
    EXPECT_EQ(list.list[1]->state, DownloadState::NeedDownload);
    EXPECT_EQ(list.list[1]->song_id, 12);
    EXPECT_EQ(list.songPkgName, "PackA");
    ASSERT_NE(list.back, nullptr);
    EXPECT_EQ(list.back->rootFolder, net);

    // A package the tree does not hold lists nothing; neither does a root without a tree.
    Home::EnterSubFolder(net, "PackB", ScrollViewType::SubFolder);
    w.app.StepFor(1);
    // Still the one list of PackA: for an unknown package nothing is delivered, not even an empty
    // list, unlike a local folder that is missing.
    EXPECT_EQ(w.library.lists.size(), 1u);
    Home::serverFolderInfo.reset();
    Home::EnterSubFolder(net, "PackC", ScrollViewType::SubFolder);
    // Without a tree the call does not start a coroutine at all, so the handle stays 0 and there
    // is nothing to wait for.
    EXPECT_EQ(Home::m_ScanFolderCoroutine, 0u);
}

TEST(HomeListing, OneOrderForEveryList) {
    struct Case {
        const char* why;
        std::function<void(Folder&, Folder&)> make;  // makes a come before b
    };
    // The cases follow the ranks from the highest down. In two of them b also gets the better
    // value of a lower rank, isNew against a pinned entry and order -5 against a box, and must
    // still lose.
    const Case cases[] = {
        {"pinned first", [](Folder& a, Folder& b) { a.isPinned = true, b.isNew = true; }},
        {"new next", [](Folder& a, Folder& b) { a.isNew = true, b.state = DownloadState::Done; }},
        {"downloaded next",
         [](Folder& a, Folder& b) { a.state = DownloadState::Done, b.state = DownloadState::NeedDownload; }},
        {"boxes before songs", [](Folder& a, Folder& b) { a.folderType = FolderType::Folder, b.order = -5; }},
        {"smaller order", [](Folder& a, Folder& b) { a.order = 1, b.order = 2; }},
        {"later upload",
         [](Folder& a, Folder& b) {
             // The later time wins, so an entry that still has the default MinUploadTime sorts
             // behind dated ones.
             a.dtUploadTime = Folder::MinUploadTime + std::chrono::hours(2);
             b.dtUploadTime = Folder::MinUploadTime + std::chrono::hours(1);
         }},
        {"folder name, case-blind",
         [](Folder& a, Folder& b) { a.curFolder = "apple", b.curFolder = "Banana"; }},
        {"code point order past ASCII",
         [](Folder& a, Folder& b) { a.curFolder = "zebra", b.curFolder = "乐队"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Folder a(FolderType::Song), b(FolderType::Song);
        c.make(a, b);
        // Both directions are checked because a sort needs a comparison that agrees with itself
        // when the two sides are swapped.
        EXPECT_LT(Home::SongPkgCompare::Compare(a, b), 0);
        EXPECT_GT(Home::SongPkgCompare::Compare(b, a), 0);
    }
    Folder a(FolderType::Song), b(FolderType::Song);
    a.curFolder = "Same";
    b.curFolder = "same";
    // Names that differ in case alone are equal, and no further rank breaks the tie.
    EXPECT_EQ(Home::SongPkgCompare::Compare(a, b), 0);
}

TEST(HomeListing, ViewSwitchesOnlyWhileTheHomeScreenShows) {
    LibraryWorld w;
    // With the home screen hidden the request is dropped, and the view keeps its starting value,
    // NetLib.
    w.library.homeActive = false;
    Home::OnChangeView(ScrollViewType::LocalLib, "");
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::NetLib);
    w.library.homeActive = true;
    // The current genre is passed on unchanged, so the view is the one thing that differs.
    Home::OnChangeView(ScrollViewType::SubFolder, Home::m_CurrentSelectGenre);
    EXPECT_TRUE(w.library.Has("ScrollSongListToTop"));
    EXPECT_TRUE(w.library.Has("HomeShow SubFolder"));
    const auto calls = w.library.calls.size();
    Home::OnChangeView(ScrollViewType::SubFolder, Home::m_CurrentSelectGenre);
    EXPECT_EQ(w.library.calls.size(), calls + 1) << "the same view again only scrolls to the top";
}

TEST(HomeListing, TheDeleteButtonOfALocalBoxOrSongRemovesItsFolderFromTheLocalRootOnly) {
    LibraryWorld w;
    const fs::path root = LibraryWorld::Local();
    WriteFile(root / "Box/One/a.dtx", Chart("One"));
    WriteFile(root / "Solo/b.dtx", Chart("Solo"));
    const auto* list = w.ShowLocalRoot();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Folders(), (std::vector<std::string>{"Box", "Solo"}));
    for (const auto& entry : list->list) {
        SCOPED_TRACE(entry->curFolder);
        ASSERT_TRUE(entry->onClickDelete) << "boxes and songs of the local root can be deleted";
        auto view = std::make_shared<testsupport::FakeItemView>(entry);
        // The click merely opens a dialog; the folder is removed when confirm runs.
        entry->onClickDelete(view);
        ASSERT_FALSE(w.services.screens.dialogs.empty());
        w.services.screens.dialogs.back().confirm();
        EXPECT_FALSE(fs::exists(root / entry->curFolder));
        EXPECT_EQ(entry->state, DownloadState::NeedDownload) << "kept in the list until it is listed anew";
        EXPECT_EQ(view->refreshes, 1);
    }
    EXPECT_TRUE(fs::is_directory(root)) << "never the root itself";

    struct Case {
        std::string folder;
        bool inside;
    };
    const std::string local = root.string(), net = LibraryWorld::Net().string();
    // Box is deleted by now and Pack was never made, so the answer rests on the path, not on what
    // exists. The text local + "/a/../.." begins with the root but resolves to its parent: a/.. is
    // the root again, and the second .. leaves it. Comparing the start of the raw string would let
    // it through.
    const Case cases[] = {{local + "/Box", true},
                          {net + "/Pack", true},
                          {local, false},
                          {net, false},
                          {local + "/..", false},
                          {local + "/a/../..", false},
                          {root.parent_path().string(), false}};
    for (const auto& c : cases) EXPECT_EQ(Home::IsInsideSongRoot(c.folder), c.inside) << c.folder;
}
