// Song search: server songs by the keyword's first word, local folders by the whole keyword, the
// depth of the local walk, the "NotFound" dialog, and walks that must end.
#include <gtest/gtest.h>

#include "library/LibraryWorld.h"

using librarytest::Chart;
using librarytest::LibraryWorld;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Searches two sources through Home::OnSearch, the server tree and the folders below the local
// root, and reads the merged hits from the next list the recording library receives. ServerTree
// provides the first source: three songs in two packages, with only PackA/night on storage. It
// writes below the package root, so a LibraryWorld has to exist before it is called. Search then
// starts the search and waits for its list. Server hits name their folder within the package root,
// while local hits hold a full path in curFolder, and the expected values differ accordingly.
void ServerTree() {
    Home::serverFolderInfo = FolderInfo::FromJson(nlohmann::json::parse(R"({"folderList":[
        {"folderPath":"PackA","songList":[
            {"song_id":1,"title":"Night Drive","songPath":"PackA/night"},
            {"song_id":2,"title":"Morning","songPath":"PackA/morning"}]},
        {"folderPath":"PackB","songList":[{"song_id":3,"title":"NIGHT Owl","songPath":"PackB/owl"}]}]})"));
    WriteFile(LibraryWorld::Net() / "PackA/night/a.dtx", Chart("Night Drive"));
}

// The count taken before the search tells its list from those already recorded. The result is null
// when no list arrives in time, so callers assert on it first, and it points into the world's own
// record, so it is good only while w lives.
const testsupport::RecordingLibrary::ListCall* Search(LibraryWorld& w, const std::string& keyword, bool local,
                                                      bool deep) {
    const size_t before = w.library.lists.size();
    Home::OnSearch(keyword, local, deep);
    w.StepUntil([&] { return w.library.lists.size() > before; });
    return w.library.lists.size() > before ? &w.library.lists.back() : nullptr;
}

}  // namespace

TEST(HomeSearch, ServerTitlesMatchTheFirstWordAndLocalFoldersTheWholeKeyword) {
    LibraryWorld w;
    ServerTree();
    WriteFile(LibraryWorld::Local() / "night drive/a.dtx", Chart("Local"));
    WriteFile(LibraryWorld::Local() / "night/a.dtx", Chart("Only the first word"));
    WriteFile(LibraryWorld::Local() / "box/night drive here/a.dtx", Chart("Deeper"));
    WriteFile(LibraryWorld::Local() / "night drive box/pre.jpg", "not a song");
    Home::m_CurrentScrollView = ScrollViewType::LocalLib;
    // Server titles are matched against "night" without regard to case, which finds Night Drive
    // and NIGHT Owl. Local folder names must contain all of "night drive": the folder "night"
    // fails, and "night drive box" contains it but is no song.
    const auto* hits = Search(w, "night drive", true, false);
    ASSERT_NE(hits, nullptr);
    const std::string local = LibraryWorld::Local().string();
    EXPECT_EQ(hits->Folders(),
              (std::vector<std::string>{"PackA/night", "PackB/owl", local + "/box/night drive here",
                                        local + "/night drive"}))
        << "server songs in package order, then local songs in walk order";
    ASSERT_EQ(hits->list.size(), 4u);
    EXPECT_EQ(hits->list[0]->state, DownloadState::Done);
    EXPECT_EQ(hits->list[1]->state, DownloadState::NeedDownload);
    EXPECT_EQ(hits->list[3]->rootFolder, local);
    EXPECT_EQ(hits->list[3]->title, "night drive");
    ASSERT_NE(hits->back, nullptr);
    EXPECT_EQ(hits->back->rootFolder, local) << "back to the root the search started from";
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::SubFolder);
    EXPECT_TRUE(w.services.screens.dialogs.empty());
    EXPECT_EQ(w.library.progress.back().active, false);
}

TEST(HomeSearch, LocalSongsOnlyWhenAskedAndDeepOnlyWithDeepSearch) {
    struct Case {
        bool local, deep;
        std::vector<std::string> hits;
        const char* why;
    };
    // PackB/owl is found in each case through its title, NIGHT Owl. Between the root and the song
    // lies one folder for a/owl and three for a/b/c/owl.
    const Case cases[] = {
        {false, false, {"PackB/owl"}, "without local songs no folder is walked"},
        {true, false, {"PackB/owl", "a/owl"}, "two levels below the root"},
        {true, true, {"PackB/owl", "a/b/c/owl", "a/owl"}, "three levels need a deep search"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LibraryWorld w;
        ServerTree();
        WriteFile(LibraryWorld::Local() / "a/owl/x.dtx", Chart("Owl"));
        WriteFile(LibraryWorld::Local() / "a/b/c/owl/x.dtx", Chart("Deep owl"));
        const auto* hits = Search(w, "owl", c.local, c.deep);
        ASSERT_NE(hits, nullptr);
        std::vector<std::string> folders;
        // Local hits are cut back to the part below the root, so that the expected lists need not
        // know the temporary folder.
        for (const auto& entry : hits->list) {
            folders.push_back(entry->rootFolder == LibraryWorld::Local().string()
                                  ? fs::relative(entry->curFolder, LibraryWorld::Local()).string()
                                  : entry->curFolder);
        }
        EXPECT_EQ(folders, c.hits);
    }
}

TEST(HomeSearch, NothingFoundShowsTheDialogAndAnEmptyList) {
    LibraryWorld w;
    const auto* hits = Search(w, "zzz", true, true);
    ASSERT_NE(hits, nullptr);
    EXPECT_TRUE(hits->list.empty());
    ASSERT_NE(hits->back, nullptr);
    // The search began in the starting view, NetLib, so the back row leads to the package root.
    EXPECT_EQ(hits->back->rootFolder, LibraryWorld::Net().string());
    ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
    EXPECT_NE(w.services.screens.dialogs[0].title.find("zzz"), std::string::npos);
    EXPECT_EQ(w.services.screens.dialogs[0].title, w.services.screens.dialogs[0].des);
}

TEST(HomeSearch, BeforeTheTreeOnlyLocalSongsAndLinkLoopsEnd) {
    LibraryWorld w;
    WriteFile(LibraryWorld::Local() / "owl/x.dtx", Chart("Owl"));
    // Followed blindly, this link finds the same song again as owl/up/owl, and so on without end.
    fs::create_directory_symlink(LibraryWorld::Local(), LibraryWorld::Local() / "owl/up");
    testsupport::TempDir outside;
    // The name contains the keyword, so this song would be a second hit if the walk left the root
    // through the link.
    WriteFile(outside / "owl out/x.dtx", Chart("Outside"));
    fs::create_directory_symlink(outside.Path(), LibraryWorld::Local() / "away");
    const auto* hits = Search(w, "owl", true, true);
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(hits->list.size(), 1u);
    EXPECT_EQ(hits->list[0]->curFolder, (LibraryWorld::Local() / "owl").string());
}
