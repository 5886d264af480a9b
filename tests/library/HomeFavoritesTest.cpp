// Favourites: toggled, saved in order and read back, moved from the old place, imported from the
// legacy file, listed from both roots, and a failed save that keeps the file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "core/Common.h"
#include "core/Loom.h"
#include "engine/text/TextUtil.h"
#include "library/LibraryWorld.h"

using librarytest::Chart;
using librarytest::LibraryWorld;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Drives the favourites through their two forms: the list in memory, Home::m_Favorites, and
// Fav.txt in the configuration folder, which holds one path per line. AddFavorites toggles an
// entry in the list and starts a save that ends later, so a test calls WaitForFavoritesSaves
// before it reads the file. LoadFavorites goes the other way and also deals with older places,
// oversized files and leftovers of a broken save. An entry is written as the last part of its root
// folder, a slash and its own folder.
fs::path FavFile() { return fs::path(AppConst::CustomConfigPath()) / "Fav.txt"; }

// Nothing is created on disk: root and folder are all that a favourite's line is made of, so songs
// that do not exist can be toggled too.
std::shared_ptr<Folder> Song(const fs::path& root, const std::string& folder) {
    auto song = std::make_shared<Folder>(FolderType::Song);
    song->rootFolder = root.string();
    song->curFolder = folder;
    return song;
}

}  // namespace

TEST(HomeFavorites, TogglesSavesInOrderAndReadsBack) {
    LibraryWorld w;
    const auto local = Song(LibraryWorld::Local(), "rock/a");
    const auto packaged = Song(LibraryWorld::Net(), "pkg\\song");
    Home::AddFavorites(*local);
    Home::AddFavorites(*packaged);
    EXPECT_EQ(Home::m_Favorites, (std::vector<std::string>{"DTXFiles/rock/a", "NetDTXFiles/pkg/song"}));
    EXPECT_TRUE(Home::IsFavorites(*local));
    Home::AddFavorites(*local);
    EXPECT_FALSE(Home::IsFavorites(*local));
    // The local song is off the list at this point. Twenty toggles are an even number, so it goes
    // on with the first and is off again after the twentieth; a save that finished out of order
    // could leave its line in the file.
    for (int i = 0; i < 20; ++i) Home::AddFavorites(*local);  // many saves in flight: the last one wins
    ASSERT_TRUE(Home::WaitForFavoritesSaves(5));
    EXPECT_EQ(ReadFile(FavFile()), "NetDTXFiles/pkg/song\n");

    Home::m_Favorites.clear();
    // One file with a byte order mark and three kinds of line end. CR LF counts as one break, a
    // lone CR as one, and the double LF yields an empty entry that the load keeps. The literal is
    // split after the mark because the hex escape would otherwise take in the D that follows.
    WriteFile(FavFile(),
              "\xEF\xBB\xBF"
              "DTXFiles/a\r\nDTXFiles/b\rDTXFiles/c\n\nlast");
    Home::LoadFavorites();
    EXPECT_EQ(Home::m_Favorites,
              (std::vector<std::string>{"DTXFiles/a", "DTXFiles/b", "DTXFiles/c", "", "last"}));
}

TEST(HomeFavorites, AFailedSaveKeepsThePreviousFile) {
    LibraryWorld w;
    Home::AddFavorites(*Song(LibraryWorld::Local(), "a"));
    ASSERT_TRUE(Home::WaitForFavoritesSaves(5));
    ASSERT_EQ(ReadFile(FavFile()), "DTXFiles/a\n");

    // A file-size limit makes the write fail part way, even for root.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can handle.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The first file has 11 bytes and would fit, but the two lines of the next save need 11 + 40 =
    // 51. Lowering the soft limit alone allows it to be raised again afterwards.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Home::AddFavorites(*Song(LibraryWorld::Local(), "a much longer song folder name"));
    // The result is kept and asserted further down, because a failed ASSERT leaves the test at
    // once and the limit would then stay in force for the tests that follow. True means that the
    // saves have ended, not that they succeeded.
    const bool saved_ = Home::WaitForFavoritesSaves(5);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(saved_);
    const auto lines = w.app.LogCapture().Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.text.rfind("Favourites could not be saved", 0) == 0;
    }));
    EXPECT_EQ(ReadFile(FavFile()), "DTXFiles/a\n");
    EXPECT_EQ(Home::m_Favorites.size(), 2u) << "the list stays in memory for the next save";
    // A save writes the whole list, so the entry whose own save failed reaches the file together
    // with this one.
    Home::AddFavorites(*Song(LibraryWorld::Local(), "b"));
    ASSERT_TRUE(Home::WaitForFavoritesSaves(5));
    EXPECT_EQ(ReadFile(FavFile()), "DTXFiles/a\nDTXFiles/a much longer song folder name\nDTXFiles/b\n");
}

TEST(HomeFavorites, AnOlderFileMovesIntoTheConfigurationFolder) {
    struct Case {
        bool inConfigs;
        std::vector<std::string> read;
        const char* why;
    };
    const Case cases[] = {
        {false, {"DTXFiles/old"}, "only the old place: moved, then read"},
        {true, {"DTXFiles/new"}, "both places: the configuration folder's is read, the old one removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LibraryWorld w;
        // The old place is the data folder itself. Both cases must end alike, with this file gone
        // and Fav.txt in the configuration folder.
        const fs::path older = fs::path(AppConst::DataPath()) / "Fav.txt";
        WriteFile(older, "DTXFiles/old\n");
        if (c.inConfigs) WriteFile(FavFile(), "DTXFiles/new\n");
        Home::LoadFavorites();
        EXPECT_EQ(Home::m_Favorites, c.read);
        EXPECT_FALSE(fs::exists(older));
        EXPECT_TRUE(fs::exists(FavFile()));
    }
}

TEST(HomeFavorites, TheLegacyFileIsImportedWithItsKeyAndNotWrittenUntilAToggle) {
    // The key has to be in the data folder before TestApp starts on it, so the test works on a
    // copy and sets up the application by hand. Without a LibraryWorld it also resets Home itself,
    // before and after.
    testsupport::TempDir data;
    fs::copy(CHIPFALL_DATA_DIR, data.Path(), fs::copy_options::recursive);
    const std::string key = "abcdefghijklmnopqrstuvwxyz012";
    WriteFile(data / "BuildSettings.json", R"({"legacyFavoritesKey":")" + key + R"("})");
    testsupport::TestApp app({data.Path()});
    testsupport::RecordingLibrary library;
    Home::Reset();
    AppConst::Initialize(ServerAndress::本机调试);
    // The second root is a path that does not exist here. Its last part, NetDTXFiles, is enough to
    // place the song, so a list made on another device can still be read.
    const std::string json = R"([{"idx":0,"songRootPath":")" + AppConst::DtxFilePath() +
                             R"(","songPath":"rock/歌"},)"
                             R"({"idx":1,"songRootPath":"/old/sdcard/NetDTXFiles","songPath":"pkg/s"}])";
    // The scramble is its own inverse: scrambling the plain text gives the file.
    const auto utf16 = [](const std::string& s) { return engine::Utf8ToUtf16(s); };
    const std::u16string scrambled = Home::Encryption(utf16(json), key);
    EXPECT_EQ(Home::Encryption(scrambled, key), utf16(json));
    // Written as UTF-8, as the old version wrote its text.
    const std::string file = engine::Utf16ToUtf8(scrambled);
    WriteFile(fs::path(AppConst::DataPath()) / "Fav.dat", file);
    Home::LoadFavorites();
    EXPECT_EQ(Home::m_Favorites, (std::vector<std::string>{"DTXFiles/rock/歌", "NetDTXFiles/pkg/s"}));
    EXPECT_FALSE(fs::exists(FavFile())) << "nothing is written before the first change";
    // The first toggle writes the imported entries along with the new one, and the legacy file
    // stays where it is.
    Home::AddFavorites(*Song(AppConst::DtxFilePath(), "x"));
    ASSERT_TRUE(Home::WaitForFavoritesSaves(5));
    EXPECT_EQ(ReadFile(FavFile()), "DTXFiles/rock/歌\nNetDTXFiles/pkg/s\nDTXFiles/x\n");
    EXPECT_TRUE(fs::exists(fs::path(AppConst::DataPath()) / "Fav.dat"));
    Home::Reset();
}

TEST(HomeFavorites, TheListDropsSongsThatAreGoneAndTakesServerIds) {
    LibraryWorld w;
    WriteFile(LibraryWorld::Local() / "rock/a/a.dtx", Chart("A"));
    WriteFile(LibraryWorld::Net() / "pkg/song/set.def", "#TITLE P\n#L1FILE p.dtx\n");
    // Two of the five entries survive. The others are a folder that does not exist, an empty line
    // and a path that climbs out of the roots.
    Home::m_Favorites = {"NetDTXFiles/pkg/song", "DTXFiles/rock/gone", "", "DTXFiles/rock/a",
                         "DTXFiles/../../etc"};
    // Server ids are looked up by the folder within the root, without the root's name. rock/a has
    // no id and keeps 0.
    Home::m_SongNameToID["pkg/song"] = 77;
    Home::m_CurrentScrollView = ScrollViewType::LocalLib;
    Home::OnFavorites();
    const auto* list = w.library.LastList(HomePanelType::SubFolder);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Folders(), (std::vector<std::string>{"pkg/song", "rock/a"}))
        << "in the order added, both roots";
    EXPECT_EQ(list->list[0]->rootFolder, LibraryWorld::Net().string());
    EXPECT_EQ(list->list[0]->song_id, 77);
    EXPECT_EQ(list->list[1]->song_id, 0);
    EXPECT_EQ(list->list[1]->title, "a");
    ASSERT_NE(list->back, nullptr);
    // The back row follows the view that was current when the favourites were opened, here the
    // local library.
    EXPECT_EQ(list->back->rootFolder, LibraryWorld::Local().string());
    EXPECT_EQ(Home::m_Favorites, (std::vector<std::string>{"NetDTXFiles/pkg/song", "DTXFiles/rock/a"}));
    EXPECT_EQ(Home::m_CurrentScrollView, ScrollViewType::SubFolder);
    EXPECT_FALSE(fs::exists(FavFile())) << "the file follows at the next save";
}

TEST(HomeFavorites, AFileFarTooLargeIsKeptAsideAndNotReplacedByTheNextSave) {
    LibraryWorld w;
    // Empties the record of damaged files, so that the check below sees what this load reports and
    // nothing older.
    Common::TakeDamagedFiles();
    // Lines of a plausible list, but far more than any list of favourites.
    std::string huge;
    while (huge.size() <= (2u << 20)) huge += "DTXFiles/some box/some song of the list\n";
    WriteFile(FavFile(), huge);
    Home::LoadFavorites();
    EXPECT_TRUE(Home::m_Favorites.empty());
    EXPECT_EQ(Common::TakeDamagedFiles(), std::vector<std::string>{"Fav.txt"}) << "the player is told";
    const auto lines = w.app.LogCapture().Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.type == engine::LogType::Error &&
               line.text.find("Fav.txt is damaged") != std::string::npos;
    }));

    Home::AddFavorites(*Song(LibraryWorld::Local(), "a"));
    ASSERT_TRUE(Home::WaitForFavoritesSaves(5));
    EXPECT_EQ(ReadFile(FavFile()), "DTXFiles/a\n");
    // The += operator adds to the file name without a separator, giving Fav.txt.bad beside
    // Fav.txt.
    EXPECT_EQ(ReadFile(fs::path(FavFile()) += ".bad"), huge) << "the damaged file is kept, not overwritten";
}

TEST(HomeFavorites, AKilledSaveLeavesNothingBehindAtTheNextStart) {
    LibraryWorld w;
    // The leftover's name carries a process id, and it must belong to a process that has surely
    // ended; an invented number might be in use. The child leaves through _exit so that it runs
    // none of the parent's clean-up, and waitpid removes the zombie that would still hold the id.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const fs::path leftover = FavFile().parent_path() / (".Fav.txt.tmp" + std::to_string(ended) + "_0");
    WriteFile(FavFile(), "DTXFiles/a\n");
    // The text breaks off in the middle of its second line; none of it may reach the list.
    WriteFile(leftover, "DTXFiles/a\nDTXFi");
    Home::LoadFavorites();
    EXPECT_EQ(Home::m_Favorites, std::vector<std::string>{"DTXFiles/a"});
    EXPECT_FALSE(fs::exists(leftover));
}
