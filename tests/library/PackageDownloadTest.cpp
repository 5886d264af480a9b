// Song-package downloads end to end against the local server's web port: fetch, save, unpack, the
// listeners, five at a time, and every way a download can fail leaving no package that looks whole.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/text/TextFormat.h"
#include "library/IItemView.h"
#include "library/PackageUnpacker.h"
#include "library/PackageWorld.h"

using namespace librarytest;

namespace {

// A listener that records what it hears, in order.
struct RecordingListener : testsupport::FakeItemView {
    // The handlers capture this, so a listener has to stay at one address while the library can
    // call it; the test holds it in a shared_ptr. The base gets a null entry because the listener
    // shows no folder of its own.
    RecordingListener() : FakeItemView(nullptr) {
        OnDownloadProgress = [this](const std::string& package, float progress, const std::string& text) {
            // The text is joined on only when there is one, so a bare "progress Rock" in the list
            // proves that the call carried an empty text.
            events.push_back("progress " + package + (text.empty() ? "" : " " + text));
            last = progress;
        };
        OnDownloadFinish = [this] { events.push_back("finish"); };
    }
    std::vector<std::string> events;
    float last = -1;
};

// "午夜蓝调/谱面.dtx" as GBK bytes.
std::string Gbk(const std::string& utf8) {
    // The bytes carry no mark of their encoding, which is what an archive written on a system with
    // a GBK code page looks like to the unpacker.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // Twice the UTF-8 size is room enough: GBK takes at most two bytes for a character and UTF-8
    // takes at least one, so the conversion cannot run out of output space.
    std::string out(utf8.size() * 2, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* dst = out.data();
    size_t room = out.size();
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // iconv lowers room by what it writes, so the difference is the length of the result. For "曲",
    // 3 bytes of UTF-8 give 6 bytes of room, 2 are written, 4 are left, and the string shrinks to
    // 2.
    out.resize(out.size() - room);
    return out;
}

}  // namespace

// Follows one package from the request to the finished folder. The checks right after
// StartDownload see the state before a frame has run; the ones after RunUntilIdle see the end
// result.
TEST(PackageDownload, APackageDownloadsUnpacksAndShowsAsDone) {
    PackageWorld w;
    MakeZip(w.served / "Rock.zip", SongEntries("Rock/thunder", "Thunder"));
    w.Offer("Rock", "Rock.zip");
    // The package's song list as it was listed before the download.
    auto song = std::make_shared<Folder>(FolderType::Song);
    // Starts as not downloaded, so the Done expected at the end can only come from the finished
    // download reaching into the listing cached under the package's path.
    song->state = DownloadState::NeedDownload;
    Home::cacheList[(LibraryWorld::Net() / "Rock").string()] = {song};
    auto listener = std::make_shared<RecordingListener>();

    Home::StartDownload("Rock", listener, false);
    // The entry is held across the whole download, so the later checks also show that the library
    // updates this same object instead of putting a new one in its place.
    const auto entry = Home::GetFolderFromCache("Rock");
    EXPECT_EQ(entry->state, DownloadState::Downloading);
    EXPECT_EQ(SongDownloadManager::TaskNumber(), 1);
    ASSERT_TRUE(w.RunUntilIdle());

    EXPECT_EQ(entry->state, DownloadState::Done);
    EXPECT_TRUE(entry->downloadTask->Succeeded());
    // Thirteen characters are the seven of "#TITLE " and the first six of the title, so the
    // comparison does not depend on what follows in the file.
    EXPECT_EQ(testsupport::ReadFile(LibraryWorld::Net() / "Rock/thunder/set.def").substr(0, 13),
              "#TITLE Thunde");
    EXPECT_EQ(song->state, DownloadState::Done) << "the package's listed songs are on storage now";
    // Only the package folder is left: no archive, no body file, no unpack folder.
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(LibraryWorld::Net()))
        top.push_back(e.path().filename().string());
    // Directory order is unspecified, but with a single expected name the comparison does not
    // depend on it. Any extra file or folder, hidden ones included, makes it fail.
    EXPECT_EQ(top, std::vector<std::string>{"Rock"});
    // An assertion, because front() and back() on an empty list would be undefined. Two events are
    // the least that lets the first be progress and the last be the finish.
    ASSERT_GE(listener->events.size(), 2u);
    EXPECT_EQ(listener->events.front(), "progress Rock") << "fetch progress carries no text";
    EXPECT_EQ(listener->events.back(), "finish");
    // The check on the last event would still pass if the finish had been announced twice; the
    // count rules that out.
    EXPECT_EQ(std::count(listener->events.begin(), listener->events.end(), "finish"), 1);
    EXPECT_TRUE(w.services.screens.dialogs.empty());
}

// Three packages end the first run in three conditions: Rock is unpacked, Jazz was not touched,
// and Folk has only its hidden unpack folder. After the reset the state can come only from what is
// on storage.
TEST(PackageDownload, APackageDownloadedInAnEarlierRunIsDoneAfterARestart) {
    PackageWorld w;
    MakeZip(w.served / "Rock.zip", SongEntries("Rock/thunder", "Thunder"));
    MakeZip(w.served / "Jazz.zip", SongEntries("Jazz/blue", "Blue"));
    MakeZip(w.served / "Folk.zip", SongEntries("Folk/reel", "Reel"));
    w.Offer("Rock", "Rock.zip");
    w.Offer("Jazz", "Jazz.zip");
    w.Offer("Folk", "Folk.zip");
    Home::StartDownload("Rock", nullptr, false);
    ASSERT_TRUE(w.RunUntilIdle());
    ASSERT_EQ(Home::GetFolderFromCache("Rock")->state, DownloadState::Done);
    // An unpack cut off by the end of that run leaves only its hidden folder.
    fs::create_directories(LibraryWorld::Net() / ".Folk.unpack" / "reel");

    // The next run: a fresh library and the server's tree again; no package has a picture.
    Home::Reset();
    // The network view is made current before the tree is combined, because the last check reads
    // the listing made for it.
    Home::m_CurrentScrollView = ScrollViewType::NetLib;
    Home::CombineServerFolderInfo(FolderInfo::FromJson(w.tree));
    const struct {
        const char* package;
        DownloadState state;
    } expected[] = {
        {"Rock", DownloadState::Done},
        {"Jazz", DownloadState::NeedDownload},
        {"Folk", DownloadState::NeedDownload},
    };
    for (const auto& e : expected) {
        const auto entry = Home::GetFolderFromCache(e.package);
        ASSERT_NE(entry, nullptr) << e.package;
        // Folk is the telling case: ".Folk.unpack" exists with a song folder inside, yet it must
        // not count as the package folder "Folk". Otherwise a half-unpacked package would be shown
        // as playable.
        EXPECT_EQ(entry->state, e.state) << e.package;
    }
    ASSERT_FALSE(w.library.lists.empty());
    // By name Rock would come last of the three, after Folk and Jazz, so alphabetical order alone
    // cannot put it in front.
    EXPECT_EQ(w.library.lists.back().Folders().front(), "Rock") << "downloaded packages sort first";
}

// Downloads the same package three times: a good archive, one that is gone from the server, and a
// new one with other contents. The state after each depends on whether a whole package folder is
// on storage.
TEST(PackageDownload, APackageDownloadedAgainKeepsItsOldFolderUntilTheNewOneIsWhole) {
    PackageWorld w;
    MakeZip(w.served / "Rock.zip", SongEntries("Rock/thunder", "Thunder"));
    w.Offer("Rock", "Rock.zip");
    Home::StartDownload("Rock", nullptr, false);
    ASSERT_TRUE(w.RunUntilIdle());
    const fs::path chart = LibraryWorld::Net() / "Rock/thunder/a.dtx";
    ASSERT_EQ(testsupport::ReadFile(chart), Chart("Thunder"));

    // The server has lost the archive: the download fails, the old package stays whole.
    fs::remove(w.served / "Rock.zip");
    Home::StartDownload("Rock", nullptr, false);
    // Read before a frame has run, so a library that cleared the old folder at the moment of the
    // request would be caught here, before the failed fetch could hide when it happened.
    EXPECT_EQ(testsupport::ReadFile(chart), Chart("Thunder")) << "nothing deleted before the fetch";
    ASSERT_TRUE(w.RunUntilIdle());
    ASSERT_NE(w.Dialog(Language::Get("DownloadErr")), nullptr);
    EXPECT_EQ(testsupport::ReadFile(chart), Chart("Thunder"));
    // Unlike a failed first download, which ends in NeedDownload, this one goes back to Done
    // because the folder from the earlier download is still there.
    EXPECT_EQ(Home::GetFolderFromCache("Rock")->state, DownloadState::Done) << "the old package plays on";

    // A new archive replaces it whole.
    MakeZip(w.served / "Rock.zip", SongEntries("Rock/storm", "Storm"));
    Home::StartDownload("Rock", nullptr, false);
    ASSERT_TRUE(w.RunUntilIdle());
    // The new archive names its song folder storm instead of thunder. Unpacking over the old
    // folder would leave both, so the missing thunder folder shows a replacement and not a merge.
    EXPECT_EQ(testsupport::ReadFile(LibraryWorld::Net() / "Rock/storm/a.dtx"), Chart("Storm"));
    EXPECT_FALSE(fs::exists(LibraryWorld::Net() / "Rock/thunder"));
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(LibraryWorld::Net()))
        top.push_back(e.path().filename().string());
    // Neither the old package nor the folder used to unpack the new one may stay behind under
    // another name.
    EXPECT_EQ(top, std::vector<std::string>{"Rock"});
}

TEST(PackageDownload, AnArchiveThatDeclaresTooMuchIsRefusedWithItsReason) {
    struct Case {
        const char* why;
        std::vector<ZipEntry> entries;
        std::string declareSmall;  // this entry declares 10 bytes
        std::string title;         // language key of the dialog's title
        std::string reason;        // language key of the reason in its text
    };
    // The first case holds 16 MiB of zeros, which pack down to almost nothing. The second holds 1
    // MiB but declares 10 bytes, so a check that trusted the declared size would let it through;
    // the bytes have to be counted while they are unpacked.
    const Case cases[] = {
        {"an absurd ratio",
         {{"Pack/a/a.dtx", Chart("x")}, {"Pack/a/zeros.ogg", std::string(16 << 20, '\0')}},
         "",
         "DownloadTips1",
         "UnzipAbsurdRatio"},
        {"an entry larger than it declares",
         {{"Pack/a/a.dtx", Chart("x")}, {"Pack/a/bgm.ogg", std::string(1 << 20, 'x')}},
         "Pack/a/bgm.ogg",
         "DownloadTips1",
         "UnzipEntryOverran"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new world for each case, so the dialogs and files of one case cannot satisfy the
        // checks of the next.
        PackageWorld w;
        MakeZip(w.served / "p.zip", c.entries);
        // The size is changed after the archive is written: the packed data stays intact and the
        // declaration alone is false.
        if (!c.declareSmall.empty()) Declare(w.served / "p.zip", c.declareSmall, 10);
        w.Offer("Pack", "p.zip");
        Home::StartDownload("Pack", nullptr, false);
        ASSERT_TRUE(w.RunUntilIdle());
        EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::NeedDownload);
        EXPECT_EQ(PackageWorld::Leftovers(), std::vector<std::string>{});
        const auto* d = w.Dialog(Language::Get(c.title));
        ASSERT_NE(d, nullptr);
        // Two texts are nested: the reason is filled in first, with the entry's name as its
        // argument, and the result then goes into the general unpack message. The whole text is
        // compared, so a wrong entry name fails too.
        const std::string reason = engine::FormatText(Language::Get(c.reason), c.declareSmall);
        EXPECT_EQ(d->des, engine::FormatText(Language::Get("DownloadErr5"), reason));
    }
}

TEST(PackageDownload, ArchivesUnpackWithTheirNamesAndPassword) {
    struct Case {
        std::string folder;
        std::vector<ZipEntry> entries;
        std::vector<std::string> files;  // below the package root
        std::string notWritten;          // below the package root
        const char* why;
    };
    const std::string gbkFolder = "中文曲包";
    // The GBK case also has a folder entry, whose name ends in a slash and which has no contents;
    // it must become a folder and not a file. In the last case the doubled back slashes are single
    // ones in the stored name.
    const Case cases[] = {
        {"Plain", SongEntries("Plain/a"), {"Plain/a/set.def", "Plain/a/a.dtx"}, "", "names as stored"},
        {gbkFolder,
         {{Gbk(gbkFolder + "/午夜蓝调/"), ""}, {Gbk(gbkFolder + "/午夜蓝调/谱面.dtx"), Chart("x")}},
         {gbkFolder + "/午夜蓝调/谱面.dtx"},
         "",
         "GBK names without the UTF-8 mark are decoded"},
        {"Marked",
         {{"Marked/曲/a.dtx", Chart("x"), true}},
         {"Marked/曲/a.dtx"},
         "",
         "names marked UTF-8 stay"},
        {"Locked",
         {{"Locked/a/a.dtx", Chart("x"), false, "Secret1234"}},
         {"Locked/a/a.dtx"},
         "",
         "entries locked with the package password"},
        {"Extra",
         {{"readme.txt", "hello"}, {"Extra\\a\\a.dtx", Chart("x")}},
         {"Extra/a/a.dtx"},
         "readme.txt",
         "entries outside the package folder are skipped; back slashes separate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PackageWorld w;
        MakeZip(w.served / "p.zip", c.entries);
        // The offered name must equal the top folder inside the archive. For the GBK case it is
        // given in UTF-8, so the entries match the package only once their names have been
        // decoded.
        w.Offer(c.folder, "p.zip");
        Home::StartDownload(c.folder, nullptr, false);
        ASSERT_TRUE(w.RunUntilIdle());
        EXPECT_EQ(Home::GetFolderFromCache(c.folder)->state, DownloadState::Done);
        for (const auto& f : c.files) EXPECT_TRUE(fs::is_regular_file(LibraryWorld::Net() / f)) << f;
        // Skipping a stray entry is not an error: the package still ends in Done and shows no
        // dialog, in contrast to a name that climbs out of the package, which fails the whole
        // download.
        if (!c.notWritten.empty()) {
            EXPECT_FALSE(fs::exists(LibraryWorld::Net() / c.notWritten));
        }
        EXPECT_TRUE(w.services.screens.dialogs.empty());
    }
}

// Each case breaks the download in one way and must leave nothing behind; a good archive is then
// offered in the same world, to show that the failure blocks no later attempt.
TEST(PackageDownload, AFailedDownloadLeavesThePackageToDownloadAgain) {
    struct Case {
        std::string file;  // what the package's address names on the server
        std::vector<ZipEntry> entries;
        bool truncate = false;
        int size = 0;            // the size the tree announces
        std::string dialog;      // language key of the title of the dialog shown
        std::string dialogText;  // part of its text, or the language key of all of it
        std::string log;         // part of an error line
        const char* why;
    };
    const auto song = SongEntries("Pack/a");
    // The bad names come after a good entry in two of the cases, so the good file must not survive
    // either: a package is refused as a whole and not entry by entry.
    const Case cases[] = {
        {"missing.zip", {}, false, 0, "DownloadErr", "404", "", "the server has no such archive"},
        {"p.zip", song, true, 0, "DownloadErr", "DownloadErrDamaged", "解压错误 ", "a truncated archive"},
        {"p.zip",
         {{"Pack/a/a.dtx", Chart("x"), false, "OtherWord1"}},
         false,
         0,
         "DownloadTips1",
         "Wrong password",
         "",
         "a wrong password"},
        {"p.zip",
         {{"Pack/a/a.dtx", Chart("x")}, {"Pack/../../escaped.txt", "x"}},
         false,
         0,
         "DownloadTips1",
         "outside the package",
         "",
         "a \"..\" climb"},
        {"p.zip",
         {{"Pack/a/a.dtx", Chart("x")}, {"/tmp/chipfall-absolute.txt", "x"}},
         false,
         0,
         "DownloadTips1",
         "outside the package",
         "",
         "an absolute name"},
        {"p.zip",
         {{"C:/Pack/a.dtx", "x"}},
         false,
         0,
         "DownloadTips1",
         "outside the package",
         "",
         "a drive letter"},
        {"p.zip", song, false, 10, "DownloadErr", "DownloadErrTooLarge", "", "a body larger than announced"},
        {"p.zip",
         {{"Other/a.dtx", "x"}},
         false,
         0,
         "DownloadTips1",
         "no file of the package",
         "",
         "nothing of the package inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PackageWorld w;
        // The missing.zip case has no entries, so no archive is written and the server has nothing
        // to serve.
        if (!c.entries.empty()) MakeZip(w.served / "p.zip", c.entries);
        // A zip keeps its central directory at the end, so cutting the file in half loses it. The
        // transfer itself still completes, and the damage shows when the archive is opened.
        if (c.truncate) fs::resize_file(w.served / "p.zip", fs::file_size(w.served / "p.zip") / 2);
        w.Offer("Pack", c.file, c.size);
        Home::StartDownload("Pack", nullptr, false);
        ASSERT_TRUE(w.RunUntilIdle());
        EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::NeedDownload);
        EXPECT_EQ(PackageWorld::Leftovers(), std::vector<std::string>{})
            << "nothing left in the package root";
        // From the package root, "Pack/../../escaped.txt" goes into Pack, back to the root and
        // then one level above it, so the parent folder is where the file would land.
        EXPECT_FALSE(fs::exists(LibraryWorld::Net().parent_path() / "escaped.txt"));
        EXPECT_FALSE(fs::exists("/tmp/chipfall-absolute.txt"));
        if (c.dialog.empty()) {
            EXPECT_TRUE(w.services.screens.dialogs.empty());
        } else {
            const auto* d = w.Dialog(Language::Get(c.dialog));
            ASSERT_NE(d, nullptr) << c.dialog;
            // A text that begins with "DownloadErr" is a language key and is looked up; anything
            // else, such as "404", is searched for as it stands.
            const std::string text =
                c.dialogText.starts_with("DownloadErr") ? Language::Get(c.dialogText) : c.dialogText;
            // A search and not an equality, since the plain texts in the table are just parts of
            // the message.
            EXPECT_NE(d->des.find(text), std::string::npos) << d->des;
        }
        if (!c.log.empty()) {
            const auto lines = w.app.LogCapture().Lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
                // The line only has to begin with the text: what comes after it is the detail of
                // the error and is left open.
                return l.type == engine::LogType::Error && l.text.starts_with(c.log);
            }));
        }
        // The next attempt starts clean and succeeds.
        MakeZip(w.served / "p.zip", song);
        // The retry goes to the same address as the failed attempt, so for the first case the
        // archive must also exist under the name that was missing.
        if (c.file == "missing.zip") MakeZip(w.served / "missing.zip", song);
        // The case that announced 10 bytes would refuse the good archive again for being too
        // large, so the announced size is cleared. The other cases already have 0 and download
        // with it.
        Home::GetFolderFromCache("Pack")->downloadTask->m_TotalSize = 0;
        Home::StartDownload("Pack", nullptr, false);
        ASSERT_TRUE(w.RunUntilIdle());
        EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::Done);
        EXPECT_TRUE(fs::is_regular_file(LibraryWorld::Net() / "Pack/a/a.dtx"));
    }
}

// The server is stopped while a body is on its way, so the transfer has to be caught between its
// first and its last byte.
TEST(PackageDownload, AServerThatStopsMidTransferFailsTheDownload) {
    PackageWorld w;
    // More than one poll takes in: random bytes, so nothing shrinks them.
    std::string big(64 << 20, '\0');
    std::mt19937_64 random(5);
    // Writes eight bytes at a time. 64 MiB is a multiple of 8, so no tail is left unfilled, and
    // the fixed seed gives the same bytes in every run.
    for (size_t i = 0; i + 8 <= big.size(); i += 8) {
        const uint64_t v = random();
        std::memcpy(&big[i], &v, 8);
    }
    testsupport::WriteFile(w.served / "Big.zip", big);
    w.Offer("Big", "Big.zip");
    Home::StartDownload("Big", nullptr, false);
    // Keeps a reference to the task itself, so that its length and error can be read during and
    // after the transfer.
    const auto task = Home::GetFolderFromCache("Big")->downloadTask;
    ASSERT_TRUE(w.Run([&] { return task->GetCurrentLength() > 0; }));
    // If the whole body had already arrived, stopping the server would prove nothing; the test
    // ends here in that case. The size, 67,108,864, fits an int32_t.
    ASSERT_LT(task->GetCurrentLength(), static_cast<int32_t>(big.size()));
    w.server->Stop();
    ASSERT_TRUE(w.RunUntilIdle());
    // The body is random bytes and no archive. A network error therefore also shows that the part
    // received was not handed on to be unpacked.
    EXPECT_EQ(task->errCode, DownloadTask::ErrorType::NetworkError);
    EXPECT_EQ(Home::GetFolderFromCache("Big")->state, DownloadState::NeedDownload);
    EXPECT_NE(w.Dialog(Language::Get("DownloadErr")), nullptr);
    EXPECT_EQ(PackageWorld::Leftovers(), std::vector<std::string>{});
}

TEST(PackageDownload, SixRequestedAtOnceRunFiveAtATime) {
    PackageWorld w;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "P" + std::to_string(i);
        MakeZip(w.served / (name + ".zip"), SongEntries(name + "/s"));
        w.Offer(name, name + ".zip");
    }
    // The sixth is on storage already: a refused download must not delete it.
    testsupport::WriteFile(LibraryWorld::Net() / "P5/s/a.dtx", Chart("old"));
    // All six are requested before a frame runs, so no download can finish in between and free a
    // slot: P0 to P4 take the five and P5 is turned away.
    for (int i = 0; i < 6; ++i) Home::StartDownload("P" + std::to_string(i), nullptr, false);
    EXPECT_EQ(SongDownloadManager::TaskNumber(), 5);
    ASSERT_NE(w.Dialog(Language::Get("Tips")), nullptr);
    EXPECT_EQ(w.Dialog(Language::Get("Tips"))->des, Language::Get("WaitDownload"));
    EXPECT_NE(Home::GetFolderFromCache("P5")->state, DownloadState::Downloading);
    EXPECT_TRUE(fs::exists(LibraryWorld::Net() / "P5/s/a.dtx"));
    ASSERT_TRUE(w.RunUntilIdle());
    // P5 is left out, since its request was refused; it is asked for again below.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Home::GetFolderFromCache("P" + std::to_string(i))->state, DownloadState::Done);

    Home::StartDownload("P5", nullptr, false);
    EXPECT_EQ(SongDownloadManager::TaskNumber(), 1) << "a slot is free again";
    ASSERT_TRUE(w.RunUntilIdle());
    // The chart was written by hand with the title "old", so the new title proves that the second
    // request really fetched and replaced it.
    EXPECT_EQ(testsupport::ReadFile(LibraryWorld::Net() / "P5/s/a.dtx"), Chart("Song"));
}

// First deletes a package through the dialog as a player would, then tries the path rule that
// protects everything outside the package root.
TEST(PackageDownload, DeletingRemovesOnlyFoldersInsideThePackageRoot) {
    PackageWorld w;
    w.Offer("Rock", "Rock.zip");
    testsupport::WriteFile(LibraryWorld::Net() / "Rock/s/a.dtx", Chart("x"));
    const auto entry = Home::GetFolderFromCache("Rock");
    // An empty listing is enough: the check below asks whether the key is gone, not what was
    // stored under it.
    Home::cacheList[(LibraryWorld::Net() / "Rock").string()] = {};
    // The screens define the picture; the library only holds it, so any pointer stands in here.
    static int picture = 0;
    // The deleter does nothing because the address is that of a static variable. The pointer may
    // be held and compared but must not be followed, since no PreviewPicture exists there.
    entry->preImageSprite = std::shared_ptr<const PreviewPicture>(
        reinterpret_cast<const PreviewPicture*>(&picture), [](const PreviewPicture*) {});
    auto view = std::make_shared<testsupport::FakeItemView>(entry);
    entry->onClickDelete(view);
    ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
    // Plays the player's yes. The checks on the folder, the picture, the cached listing, the state
    // and the view all describe what this call did.
    w.services.screens.dialogs[0].confirm();
    EXPECT_FALSE(fs::exists(LibraryWorld::Net() / "Rock"));
    // Its picture went with it: a refresh cannot show the package as downloaded.
    EXPECT_EQ(entry->preImageSprite, nullptr);
    EXPECT_EQ(Home::cacheList.count((LibraryWorld::Net() / "Rock").string()), 0u);
    EXPECT_EQ(entry->state, DownloadState::NeedDownload);
    EXPECT_EQ(view->refreshes, 1);

    const std::string root = LibraryWorld::Net().string();
    struct Case {
        std::string folder;
        bool inside;
    };
    // The root itself counts as outside, with or without a trailing slash, because deleting it
    // would take all packages along. "/a/../.." starts inside but ends at the root's parent, so
    // comparing the beginning of the path is not enough.
    const Case cases[] = {{root + "/Rock", true},
                          {root + "/a/b", true},
                          {root, false},
                          {root + "/", false},
                          {root + "/..", false},
                          {root + "/../DTXFiles", false},
                          {LibraryWorld::Local().string(), false},
                          {root + "/a/../..", false}};
    // Neither "Rock", deleted above, nor "a/b" exists at this point, yet both must be inside: the
    // answer depends on the path and not on what is on storage.
    for (const auto& c : cases) EXPECT_EQ(Home::IsInsidePackageRoot(c.folder), c.inside) << c.folder;
}

TEST(PackageUnpacker, EntryNamesStayInsideTheirRoot) {
    struct Case {
        const char* name;
        // Empty when the name must be refused; otherwise the cleaned path with forward slashes.
        std::optional<std::string> path;
    };
    // Back slashes become separators, and "." and empty parts drop out, so "./Pack//a" gives
    // "Pack/a" while "./" has nothing left and is refused. "Pack/../../a" steps into Pack, back
    // out and then above the root. "c:x" is refused even without a slash after the colon.
    const Case cases[] = {
        {"Pack/a.dtx", "Pack/a.dtx"},
        {"Pack\\sub\\a.dtx", "Pack/sub/a.dtx"},
        {"./Pack//a", "Pack/a"},
        {"../a", std::nullopt},
        {"Pack/../../a", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\\\server\\x", std::nullopt},
        {"C:\\x", std::nullopt},
        {"c:x", std::nullopt},
        {"Pack/a\x01", std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PackageUnpacker::SafeEntryPath(c.name), c.path) << c.name;
}
