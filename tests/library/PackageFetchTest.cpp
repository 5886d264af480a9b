// The transfer side of package downloads against servers made here that are slow, hostile or
// broken: every failure ends in a dialog that says why, a slow server cannot hold a download, the
// player can cancel one, and redirects stay where the package's host sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "engine/text/TextFormat.h"
#include "library/PackageUnpacker.h"
#include "library/PackageWorld.h"
#include "support/ScriptedWebServer.h"

using namespace librarytest;
using testsupport::ScriptedWebServer;

namespace {

// The download settings a test changes, put back after it.
struct DownloadSettings {
    // These members copy the settings when the object is made, so it has to be declared before the
    // test changes them. The destructor also runs when a failed assertion leaves the test early,
    // which keeps short limits from leaking into later tests.
    double deadline = DownloadTask::deadline_s;
    double rate = DownloadTask::minAverageRate;
    double grace = DownloadTask::rateGrace_s;
    ~DownloadSettings() {
        DownloadTask::deadline_s = deadline;
        DownloadTask::minAverageRate = rate;
        DownloadTask::rateGrace_s = grace;
    }
};

// MakeZip writes to a path, so the archive goes through a file to get its bytes for a scripted
// answer.
std::string ZipBytes(const fs::path& dir, const std::vector<ZipEntry>& entries) {
    MakeZip(dir / "made.zip", entries);
    return testsupport::ReadFile(dir / "made.zip");
}

// Sends a head announcing `length` bytes, then `chunk` every `pause` until the client goes.
void Drip(ScriptedWebServer::Reply& reply, size_t length, const std::string& chunk,
          std::chrono::milliseconds pause) {
    // The announced length is a promise that need not be kept: the client goes on waiting for
    // bytes for as long as the connection stays open.
    if (!reply.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n")) return;
    // The work is in the condition: a failed Send or Pause ends the loop, which lets the server's
    // thread finish once the client has closed the connection.
    while (reply.Send(chunk) && reply.Pause(pause)) {
    }
}

}  // namespace

// The answers are written out byte for byte, so that the server can say things a correct one would
// not. Each must lead to its own message, not just to some error.
TEST(PackageFetch, EveryFailedDownloadEndsInADialogThatSaysWhy) {
    struct Case {
        std::string answer;  // what the server sends
        std::string key;     // language key of the dialog's text
        const char* why;
    };
    testsupport::TempDir made;
    const std::string zip = ZipBytes(made.Path(), SongEntries("Pack/a"));
    const std::string html = "<!DOCTYPE html>\n<html><body>Please log in</body></html>";
    // The length 10 is given because the header contains zero bytes; without it the string would
    // end after the first three. The zip follows unpacked, so the body only claims to be gzip.
    const std::string gzip = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + zip;
    // The two cut archives differ in where they fail. The truncated one is a complete response
    // whose body is half a zip; the last announces 100000 bytes and sends 100, so the transfer
    // itself is cut short.
    const Case cases[] = {
        {ScriptedWebServer::Response(200, html, "Content-Type: text/html\r\n"), "DownloadErrHtml",
         "a web page served with 200"},
        {ScriptedWebServer::Response(200, gzip, "Content-Encoding: gzip\r\n"), "DownloadErrGzip",
         "a gzip body nobody asked for"},
        {ScriptedWebServer::Response(200, zip.substr(0, zip.size() / 2)), "DownloadErrDamaged",
         "a truncated archive"},
        {ScriptedWebServer::Response(500, "oops"), "DownloadErrStatus", "an error status"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + zip.substr(0, 100), "DownloadErrBroken",
         "the connection breaks off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PackageWorld w;
        // The lambda refers to the current case and ignores what was requested. The server is
        // declared inside the loop, so it is gone before the next case begins.
        ScriptedWebServer web([&](const std::string&, const std::string&, ScriptedWebServer::Reply& reply) {
            reply.Send(c.answer);
        });
        w.OfferAt("Pack", web.Address("/p.zip"));
        Home::StartDownload("Pack", nullptr, false);
        ASSERT_TRUE(w.RunUntilIdle());
        EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::NeedDownload);
        EXPECT_EQ(PackageWorld::Leftovers(), std::vector<std::string>{});
        const auto* d = w.Dialog(Language::Get("DownloadErr"));
        ASSERT_NE(d, nullptr);
        // The status message is the one text here with a place to fill in, and the server in that
        // case answers 500.
        const std::string expected = c.key == "DownloadErrStatus"
                                         ? engine::FormatText(Language::Get(c.key), std::string("500"))
                                         : Language::Get(c.key);
        EXPECT_EQ(d->des, expected);
    }
}

TEST(PackageFetch, AServerThatCannotBeReachedSaysSo) {
    PackageWorld w;
    int port = 0;
    {
        // The listener lives only in this block. It is given a free port and closes it again,
        // which leaves a number where nothing is listening and a connection is refused.
        testsupport::LoopbackListener gone;
        port = gone.Port();
    }
    w.OfferAt("Pack", "http://127.0.0.1:" + std::to_string(port) + "/p.zip");
    Home::StartDownload("Pack", nullptr, false);
    ASSERT_TRUE(w.RunUntilIdle());
    const auto* d = w.Dialog(Language::Get("DownloadErr"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->des, Language::Get("DownloadErrConnect"));
}

TEST(PackageFetch, APartFileThatCannotBeCreatedSaysWhere) {
    PackageWorld w;
    MakeZip(w.served / "p.zip", SongEntries("Pack/a"));
    // A folder that is not empty stands where the part file goes.
    const fs::path part = LibraryWorld::Net() / (".dl-" + PackageUnpacker::ShortName("Pack") + ".zip.part");
    // Writing a file below the path makes the path itself a folder. It can then not be opened as a
    // file, and a plain remove cannot clear it because it has contents.
    testsupport::WriteFile(part / "in-the-way", "x");
    w.Offer("Pack", "p.zip");
    Home::StartDownload("Pack", nullptr, false);
    ASSERT_TRUE(w.RunUntilIdle());
    const auto* d = w.Dialog(Language::Get("DownloadErr"));
    ASSERT_NE(d, nullptr);
    // The message must carry the full path. This also ties the test to the library's naming: if
    // the part file were called something else, the download would succeed and no dialog would
    // appear.
    EXPECT_EQ(d->des, engine::FormatText(Language::Get("DownloadErrWrite"), part.string()));
    EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::NeedDownload);
}

TEST(PackageFetch, APackageFolderNameOfAnyValidLengthDownloads) {
    PackageWorld w;
    // 255 bytes is the usual limit for one file name. Putting ".dl-" before it and ".zip.part"
    // after it would make 268, so the helper files must use a shortened name, while the package
    // folder keeps the full one.
    const std::string longest(255, 'L');
    MakeZip(w.served / "long.zip", SongEntries(longest + "/s"));
    w.Offer(longest, "long.zip");
    Home::StartDownload(longest, nullptr, false);
    ASSERT_TRUE(w.RunUntilIdle());
    // The streamed text is evaluated only when the expectation fails, that is, when there is a
    // dialog, so front() is not called on an empty list.
    EXPECT_TRUE(w.services.screens.dialogs.empty()) << w.services.screens.dialogs.front().des;
    EXPECT_EQ(Home::GetFolderFromCache(longest)->state, DownloadState::Done);
    EXPECT_TRUE(fs::is_regular_file(LibraryWorld::Net() / longest / "s/a.dtx"));
    for (const auto& e : fs::directory_iterator(LibraryWorld::Net()))
        EXPECT_EQ(e.path().filename(), longest) << "nothing beside the package";
}

TEST(PackageFetch, ASlowServerCannotHoldADownload) {
    struct Case {
        std::string chunk;  // sent every 50 ms
        double deadline_s, rate, grace_s;
        const char* why;
    };
    // Two bytes every 50 ms are about 40 bytes a second, far below 1000. 4096 bytes every 50 ms
    // are about 80,000 a second and pass the rate, but the 1 GiB announced would take over three
    // hours, so the deadline of one second has to end it.
    const Case cases[] = {
        {"PK", 0, 1000, 0.3, "two bytes at a time stay below the least average rate"},
        {std::string(4096, 'x'), 1.0, 1000, 0.3, "fast enough, but never done by the deadline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Made before the three assignments, because it stores the values it finds; in the loop
        // body it puts them back after each case.
        DownloadSettings restore;
        DownloadTask::deadline_s = c.deadline_s;
        DownloadTask::minAverageRate = c.rate;
        DownloadTask::rateGrace_s = c.grace_s;
        PackageWorld w;
        ScriptedWebServer web([&](const std::string&, const std::string&, ScriptedWebServer::Reply& reply) {
            Drip(reply, size_t{1} << 30, c.chunk, std::chrono::milliseconds(50));
        });
        w.OfferAt("Pack", web.Address("/p.zip"));
        Home::StartDownload("Pack", nullptr, false);
        // Waits for the task to leave the manager and not for a state, as the server would go on
        // sending for far longer than the test may run.
        ASSERT_TRUE(w.Run([] { return SongDownloadManager::TaskNumber() == 0; }, 30));
        const auto* d = w.Dialog(Language::Get("DownloadErr"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->des, Language::Get("DownloadErrSlow"));
        EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::NeedDownload);
        EXPECT_EQ(PackageWorld::Leftovers(), std::vector<std::string>{});
    }
}

TEST(PackageFetch, ThePlayerCanCancelADownload) {
    PackageWorld w;
    ScriptedWebServer web([&](const std::string&, const std::string&, ScriptedWebServer::Reply& reply) {
        // The announced 1 GiB cannot arrive within the test at 1 KiB every 20 ms, so the download
        // is still running at each step below and ends only through the cancel.
        Drip(reply, size_t{1} << 30, std::string(1024, 'x'), std::chrono::milliseconds(20));
    });
    w.OfferAt("Pack", web.Address("/p.zip"));
    Home::StartDownload("Pack", nullptr, false);
    const auto task = Home::GetFolderFromCache("Pack")->downloadTask;
    ASSERT_TRUE(w.Run([&] { return task->GetCurrentLength() > 0; }));

    // Asking for the package again while it downloads offers the cancel; "no" keeps it going.
    Home::StartDownload("Pack", nullptr, false);
    ASSERT_EQ(w.services.screens.dialogs.size(), 1u);
    EXPECT_EQ(w.services.screens.dialogs[0].des, Language::Get("CancelDownload"));
    EXPECT_EQ(w.services.screens.dialogs[0].type, MessageBoxType::YesOrNo);
    // The handler for "no" may be unset, so it is called only when there is one.
    if (w.services.screens.dialogs[0].cancel) w.services.screens.dialogs[0].cancel();
    // Taken after the "no": the length growing beyond it shows that the transfer really goes on,
    // which the task count alone would not.
    const int32_t before = task->GetCurrentLength();
    ASSERT_TRUE(w.Run([&] { return task->GetCurrentLength() > before; }));
    EXPECT_EQ(SongDownloadManager::TaskNumber(), 1);

    Home::StartDownload("Pack", nullptr, false);
    ASSERT_EQ(w.services.screens.dialogs.size(), 2u);
    // The recorder keeps the first dialog, so the second request's dialog is at index 1.
    w.services.screens.dialogs[1].confirm();
    // The cancel is not expected to be complete when confirm() returns; frames have to run until
    // the task has left the manager.
    ASSERT_TRUE(w.Run([] { return SongDownloadManager::TaskNumber() == 0; }, 10));
    EXPECT_TRUE(task->Cancelled());
    EXPECT_EQ(w.services.screens.dialogs.size(), 2u) << "no error dialog after a cancel";
    EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::NeedDownload);
    EXPECT_EQ(PackageWorld::Leftovers(), std::vector<std::string>{});
}

TEST(PackageFetch, RedirectsStayOnThePackagesHost) {
    struct Case {
        std::string first;  // the target of the first redirect; "" to answer at once
        bool downloads;
        // Counts the first request too. The loop gives 6: /p.zip and then five times /loop.zip.
        // For localhost it is 1, as the redirect must be refused before a request is sent; it
        // leads back to this same server, which would hear it.
        size_t requests;  // what the server hears
        const char* why;
    };
    testsupport::TempDir made;
    const std::string zip = ZipBytes(made.Path(), SongEntries("Pack/a"));
    // The number is known only once the server exists, but the server's handler needs it to build
    // addresses, so it is filled in afterwards.
    std::atomic<int> port{0};  // read by the server's threads
    const Case cases[] = {
        {"/real.zip", true, 2, "a relative target on the same host"},
        {"http://127.0.0.1:{port}/real.zip", true, 2, "an absolute target on the same host"},
        {"http://localhost:{port}/real.zip", false, 1, "another host over plain http"},
        {"/loop.zip", false, 6, "a loop runs out of redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PackageWorld w;
        ScriptedWebServer web(
            [&](const std::string&, const std::string& path, ScriptedWebServer::Reply& reply) {
                // /p.zip leads to the case's target and /loop.zip to itself. Any other path gets
                // no target and is answered with the archive, which is how /real.zip is served.
                std::string target = path == "/p.zip" ? c.first : path == "/loop.zip" ? "/loop.zip" : "";
                if (const size_t at = target.find("{port}"); at != std::string::npos)
                    target.replace(at, 6, std::to_string(port.load()));
                if (target.empty()) {
                    reply.Send(ScriptedWebServer::Response(200, zip));
                } else {
                    reply.Send(ScriptedWebServer::Response(302, "moved", "Location: " + target + "\r\n"));
                }
            });
        // Set before the package is offered, so no request can arrive while the port is still 0.
        port = web.Port();
        w.OfferAt("Pack", web.Address("/p.zip"));
        Home::StartDownload("Pack", nullptr, false);
        ASSERT_TRUE(w.RunUntilIdle());
        const auto heads = web.Heads();
        EXPECT_EQ(heads.size(), c.requests);
        if (c.downloads) {
            EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::Done);
            EXPECT_TRUE(w.services.screens.dialogs.empty());
            // The redirected request is checked as well as the first, so a Referer dropped on the
            // way would fail here.
            for (const auto& head : heads)
                EXPECT_NE(head.find("Referer: " + AppConst::DownloadReferer + "\r\n"), std::string::npos)
                    << "the package's own host hears the Referer on every hop";
        } else {
            EXPECT_EQ(Home::GetFolderFromCache("Pack")->state, DownloadState::NeedDownload);
            const auto* d = w.Dialog(Language::Get("DownloadErr"));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->des, Language::Get("DownloadErrRedirect"));
            EXPECT_EQ(PackageWorld::Leftovers(), std::vector<std::string>{});
        }
    }
}
