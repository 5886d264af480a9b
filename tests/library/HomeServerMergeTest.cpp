// The server's package tree merged into the package grid: marks, order, reuse of entries, download
// records, the review filter, the finish action and the song-story test; and the tree's own checks.
#include <gtest/gtest.h>

#include "library/DateText.h"
#include "library/DownloadTask.h"
#include "library/LibraryWorld.h"

using librarytest::LibraryWorld;
namespace fs = std::filesystem;

namespace {

// Every package gets folderid 1, so the tests can tell entries apart by their path alone. The
// title and the archive address are built from that path, which lets a check derive the expected
// value from whichever entry it finds.
nlohmann::json Package(const std::string& path, const std::string& genre, const std::string& uploaded,
                       int order = 10) {
    return {{"folderid", 1},
            {"folderPath", path},
            {"folderName", "Title " + path},
            {"genre", genre},
            {"uploadTime", uploaded},
            {"order", order},
            {"size", 2097152},
            {"level", 3},
            {"folderZipPath", "https://cdn.example/" + path + ".zip"}};
}

// The tree passes through FolderInfo::FromJson, so the merge tests see packages after the parser's
// own checks and not hand-built structures.
FolderInfo Tree(const std::vector<nlohmann::json>& packages) {
    nlohmann::json root;
    root["folderList"] = packages;
    return FolderInfo::FromJson(root);
}

// Sorting the names drops the grid order, so a caller learns which entries are marked but has to
// check positions separately.
std::vector<std::string> NewOnes(const Home::FolderList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) {
        if (entry->isNew) out.push_back(entry->curFolder);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(HomeServerMerge, TheFourNewestHomePagePackagesAreNew) {
    LibraryWorld w;
    // The view has to be chosen before the merge, because the library only receives a list while
    // the package view is current.
    Home::m_CurrentScrollView = ScrollViewType::NetLib;
    std::vector<nlohmann::json> packages;
    for (int i = 1; i <= 6; ++i)
        packages.push_back(Package("H" + std::to_string(i), "首页", "2024-01-0" + std::to_string(i)));
    // These uploads are more than a year later than those of the home page packages. If the marks
    // went by date alone, O1 to O3 would take three of the four places and push out H3 to H5.
    for (int i = 1; i <= 3; ++i)
        packages.push_back(Package("O" + std::to_string(i), "摇滚", "2025-06-0" + std::to_string(i)));
    Home::CombineServerFolderInfo(Tree(packages));
    ASSERT_FALSE(w.library.lists.empty()) << "the grid is shown in the package view";
    const auto& list = w.library.lists.back().list;
    EXPECT_EQ(NewOnes(list), (std::vector<std::string>{"H3", "H4", "H5", "H6"}));
    // O3 has the latest date of all, yet H6 leads: the mark is compared before the upload time.
    EXPECT_EQ(list.front()->curFolder, "H6") << "new first, the latest upload first among them";
    EXPECT_EQ(list.front()->state, DownloadState::NeedDownload);
    EXPECT_EQ(list.front()->title, "Title H6");
    EXPECT_EQ(list.front()->size, 2097152);
}

TEST(HomeServerMerge, PinnedPackagesComeFirstAndASecondMergeReusesEveryEntry) {
    LibraryWorld w;
    Home::m_CurrentScrollView = ScrollViewType::LocalLib;
    const FolderInfo tree = Tree({Package("Late", "x", "2024-05-01 10:00:00", 5), Package("Zero", "x", "", 0),
                                  Package("One", "x", "bad date", 1), Package("NoZip", "x", "2024-05-02")});
    Home::CombineServerFolderInfo(tree);
    EXPECT_TRUE(w.library.lists.empty()) << "not shown outside the package view";
    // This copies the list but shares the entries, so a state written through it below also
    // changes the cached object that the second merge finds.
    auto list = Home::cacheList.at(LibraryWorld::Net().string());
    ASSERT_EQ(list.size(), 4u);
    // Orders 0 and 1 both count as pinned. Neither of the two has a readable upload time, so the
    // checks do not depend on which of them comes first; the expected address and archive name are
    // built from the entry's own curFolder for the same reason.
    EXPECT_TRUE(list[0]->isPinned);
    EXPECT_TRUE(list[1]->isPinned);
    EXPECT_EQ(list[1]->dtUploadTime, Folder::MinUploadTime) << "an unreadable time keeps the old one";
    ASSERT_NE(list[0]->downloadTask, nullptr);
    EXPECT_EQ(list[0]->downloadTask->m_Url, "https://cdn.example/" + list[0]->curFolder + ".zip");
    EXPECT_EQ(list[0]->downloadTask->m_ZipFile,
              (LibraryWorld::Net() / (list[0]->curFolder + ".zip")).string());

    // What the player saw survives the next tree: the same objects, their state, their marks.
    list[0]->state = DownloadState::Done;
    // The entry and its download record are kept before the second merge, because that merge puts
    // a new record into the same entry and the old one could not be compared afterwards.
    const auto first = list[0];
    const auto oldTask = first->downloadTask;
    Home::CombineServerFolderInfo(tree);
    const auto& again = Home::cacheList.at(LibraryWorld::Net().string());
    EXPECT_EQ(again[0], first);
    EXPECT_EQ(again[0]->state, DownloadState::Done);
    EXPECT_NE(again[0]->downloadTask, oldTask) << "the download record is replaced";
    // No package here has the home page genre, and still all four are marked: a tree without home
    // page packages does not end up without marks.
    for (const auto& entry : again) EXPECT_EQ(entry->isNew, true) << entry->curFolder;
}

TEST(HomeServerMerge, APackageWithoutAnArchiveHasNoDownloadAndReviewKeepsOnlyAuditedOnes) {
    LibraryWorld w;
    auto noZip = Package("NoZip", "x", "");
    noZip["folderZipPath"] = "";
    auto audited = Package("Audited", "x", "");
    audited["isAppleAudit"] = 1;
    Home::CombineServerFolderInfo(Tree({noZip, audited}));
    const auto list = Home::cacheList.at(LibraryWorld::Net().string());
    // Both packages have the same order and an empty time, so the entry is searched by name
    // instead of by a fixed index.
    const auto bare =
        std::find_if(list.begin(), list.end(), [](const auto& e) { return e->curFolder == "NoZip"; });
    ASSERT_NE(bare, list.end());
    EXPECT_EQ((*bare)->downloadTask, nullptr);
    EXPECT_FALSE((*bare)->onDownloadFinish);

    // The same tree is merged again with only the review flag changed. The list must shrink from
    // two entries to one, so an entry cached by the first merge may not linger.
    w.library.versionToReview = true;
    Home::CombineServerFolderInfo(Tree({noZip, audited}));
    ASSERT_EQ(Home::cacheList.at(LibraryWorld::Net().string()).size(), 1u);
    EXPECT_EQ(Home::cacheList.at(LibraryWorld::Net().string())[0]->curFolder, "Audited");
}

// The finish action takes no result from the download. It looks for the package folder on storage
// and gives the package and its cached songs the state that follows from that.
TEST(HomeServerMerge, TheFinishActionMarksThePackageAndItsSongsByWhatIsOnStorage) {
    struct Case {
        bool folderOnStorage;
        DownloadState expected;
        const char* why;
    };
    const Case cases[] = {
        {true, DownloadState::Done, "a download that left the package folder"},
        {false, DownloadState::NeedDownload, "a failed download leaves the package to download again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The first case creates PackA on storage, so the second one relies on a new world that
        // starts without it.
        LibraryWorld w;
        Home::CombineServerFolderInfo(Tree({Package("PackA", "x", "")}));
        const auto package = Home::GetFolderFromCache("PackA");
        ASSERT_NE(package, nullptr);
        if (c.folderOnStorage) fs::create_directories(LibraryWorld::Net() / "PackA");
        auto song = std::make_shared<Folder>(FolderType::Song);
        song->state = DownloadState::Downloading;
        // A package's songs are cached under the package's own full path, while the grid is cached
        // under the package root. The song starts as Downloading, so either expected state is a
        // real change.
        Home::cacheList[(LibraryWorld::Net() / "PackA").string()] = {song};
        ASSERT_TRUE(package->onDownloadFinish);
        package->onDownloadFinish();
        EXPECT_EQ(package->state, c.expected);
        EXPECT_EQ(song->state, c.expected);
        EXPECT_EQ(Home::GetFolderFromCache("Elsewhere"), nullptr);
    }
}

TEST(HomeServerMerge, SongStoriesFollowThePackageThatHoldsTheSong) {
    LibraryWorld w;
    EXPECT_TRUE(Home::HasIntro(5)) << "before any tree";
    // The tree is set directly, without a merge, because the story test reads only
    // serverFolderInfo. Song 5 belongs to A with no_intro 1 and has no story; song 6 belongs to B
    // with 0 and has one. Song 0 is in no package, so it counts as having one.
    Home::serverFolderInfo = FolderInfo::FromJson(nlohmann::json::parse(R"({"folderList":[
        {"folderPath":"A","no_intro":1,"songList":[{"song_id":5,"songPath":"A/s"}]},
        {"folderPath":"B","no_intro":0,"songList":[{"song_id":6,"songPath":"B/s"}]}]})"));
    EXPECT_FALSE(Home::HasIntro(5));
    EXPECT_TRUE(Home::HasIntro(6));
    EXPECT_TRUE(Home::HasIntro(0)) << "a local song";
}

TEST(FolderInfo, DropsPathsThatLeaveTheRootAndAddressesThatAreNotWebAddresses) {
    testsupport::TestApp app;
    // A bad song path costs only that song: Good keeps one of three. A bad package path or a file:
    // address costs the whole package. NoZip stays, since a missing archive address and an unknown
    // key are both accepted.
    const auto tree = FolderInfo::FromJson(nlohmann::json::parse(R"({"folderList":[
        {"folderPath":"Good","folderZipPath":"https://cdn.example/g.zip","size":"12","songList":[
            {"song_id":1,"title":"ok","songPath":"Good/ok"},
            {"song_id":2,"songPath":"Good/../../etc"},
            {"song_id":3,"songPath":"/etc/passwd"}]},
        {"folderPath":"","folderZipPath":""},
        {"folderPath":"../up"},
        {"folderPath":"C:\\win"},
        {"folderPath":"Bad","folderZipPath":"file:///etc/passwd"},
        {"folderPath":"NoZip","unknown":[1,2]}],"folderName":"root"})"));
    ASSERT_EQ(tree.folderList.size(), 2u);
    EXPECT_EQ(tree.folderList[0].folderPath, "Good");
    EXPECT_EQ(tree.folderList[0].size, 0) << "a size that is not a number keeps its default";
    ASSERT_EQ(tree.folderList[0].songList.size(), 1u);
    EXPECT_EQ(tree.folderList[0].songList[0].songPath, "Good/ok");
    EXPECT_EQ(tree.folderList[1].folderPath, "NoZip");
    // A root that is an array instead of an object gives an empty tree and no exception.
    EXPECT_TRUE(FolderInfo::FromJson(nlohmann::json::parse("[]")).folderList.empty());
}

TEST(DateText, ReadsTheServersDateForms) {
    using std::chrono::sys_days;
    using namespace std::chrono_literals;
    const auto day = sys_days{std::chrono::year{2024} / 3 / 1};
    struct Case {
        const char* text;
        std::optional<std::chrono::sys_seconds> time;
    };
    // Single-digit months and days, outer spaces, a fraction and a closing Z are accepted, and the
    // fraction is dropped. 2024 is a leap year, but February still ends on the 29th, so the 30th
    // is refused, not rolled over to March. Text after a valid time makes the whole value
    // unreadable.
    const Case cases[] = {
        {"2024-03-01", day},
        {"2024/3/1 12:30", day + 12h + 30min},
        {"2024-03-01T12:30:45", day + 12h + 30min + 45s},
        {" 2024-03-01 12:30:45.250Z ", day + 12h + 30min + 45s},
        {"2024-02-30", std::nullopt},
        {"2024-03-01 25:00", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-03-01 12:30 extra", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(library::ParseDateTime(c.text), c.time);
    }
}
