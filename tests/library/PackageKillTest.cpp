// The program killed (SIGKILL) at a sweep of moments while it fetches a package and while it unpacks
// it, first installs and replacements alike, then started again: after the start-up sweep the
// package root holds the package whole (old or new) or not at all, and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/FileSync.h"
#include "engine/io/HttpRequest.h"
#include "library/Leftovers.h"
#include "library/PackageUnpacker.h"
#include "library/PackageWorld.h"
#include "server/GameServer.h"
#include "server/ServerStore.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;
// Path below the root -> "/" for a folder, else the file's size and a hash of its bytes.
using Files = std::map<std::string, std::string>;

std::string Digest(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
}

// The system's writes, counted before and after each call; the process kills itself at `killAt`.
class KillingWrites : public engine::IFileWrites {
public:
    explicit KillingWrites(int killAt) : m_KillAt(killAt) {}
    int Count() const { return m_Count; }

    template <typename F>
    auto Around(F call) -> decltype(call()) {
        Tick();
        auto r = call();
        Tick();
        return r;
    }

    std::FILE* Create(const fs::path& file) override {
        Tick();
        std::FILE* f = m_Real.Create(file);
        Tick();
        return f;
    }
    int Close(std::FILE* stream, const fs::path& file) override {
        return Around([&] { return m_Real.Close(stream, file); });
    }
    int SyncFile(const fs::path& file) override {
        return Around([&] { return m_Real.SyncFile(file); });
    }
    int SyncFolder(const fs::path& folder) override {
        return Around([&] { return m_Real.SyncFolder(folder); });
    }
    std::error_code Rename(const fs::path& from, const fs::path& to) override {
        return Around([&] { return m_Real.Rename(from, to); });
    }
    std::error_code Exchange(const fs::path& a, const fs::path& b) override {
        return Around([&] { return m_Real.Exchange(a, b); });
    }

private:
    void Tick() {
        if (++m_Count == m_KillAt) ::raise(SIGKILL);
    }
    int m_KillAt;
    int m_Count = 0;
    engine::IFileWrites& m_Real = engine::SystemFileWrites();
};

Files Contents(const fs::path& root) {
    Files out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).generic_string();
        out[name] = e.is_directory() ? "/" : Digest(testsupport::ReadFile(e.path()));
    }
    return out;
}

PackageUnpacker::Job JobIn(const fs::path& root) {
    return {root / "P.zip.part", root / "P.zip", root, "P", "", "{0}"};
}

// When the child kills itself: once the fetch has `bytes`, or at the `call`th moment of the unpack.
struct Moment {
    int64_t bytes = -1;
    int call = 0;
};

// A child that fetches the archive into the root and unpacks it, killed at the moment. The exit
// status: killed, or 0 when it went to the end.
int RunChild(const Moment& moment, const fs::path& root, const std::string& url) {
    const pid_t child = ::fork();
    if (child == 0) {
        engine::HttpRequest request(url, root / "P.zip.part", {});
        while (!request.Finished()) {
            request.Poll();
            if (moment.bytes >= 0 && request.BytesReceived() >= moment.bytes) ::raise(SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (request.GetStatus() != engine::HttpRequest::Status::Succeeded) ::_exit(2);
        KillingWrites writes(moment.call);
        const auto result = PackageUnpacker(writes).Run(JobIn(root));
        ::_exit(result.outcome == PackageUnpacker::Outcome::Unpacked ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

TEST(PackageKill, AKilledDownloadOrUnpackLeavesThePackageWholeOrAbsentAfterTheRestart) {
    testsupport::TempDir served;
    std::string error;
    auto store = ServerStore::Open(served / "server.db", error);
    ASSERT_TRUE(store) << error;
    ServerSettings settings = ServerSettings::Defaults("TestKey-16-bytes");
    settings.gameSrvWebPort = 0;
    settings.packageFolder = served.Path().string();
    GameServer server(settings, *store);
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;

    const std::string oldAudio = Noise(300000, 1), newAudio = Noise(3 << 20, 2);
    const Files oldPackage = {
        {"P", "/"}, {"P/s", "/"}, {"P/s/a.dtx", Digest("old chart")}, {"P/s/old.ogg", Digest(oldAudio)}};
    const Files newPackage = {{"P", "/"},
                              {"P/s", "/"},
                              {"P/s/a.dtx", Digest("new chart")},
                              {"P/s/set.def", Digest("#TITLE new\n")},
                              {"P/t", "/"},
                              {"P/t/bgm.ogg", Digest(newAudio)}};
    librarytest::MakeZip(
        served / "P.zip",
        {{"P/s/a.dtx", "new chart"}, {"P/s/set.def", "#TITLE new\n"}, {"P/t/bgm.ogg", newAudio}});
    // The old package, as an earlier download left it.
    const auto installOld = [&](const fs::path& root) {
        fs::create_directories(root / "P/s");
        testsupport::WriteFile(root / "P/s/a.dtx", "old chart");
        testsupport::WriteFile(root / "P/s/old.ogg", oldAudio);
    };
    const int64_t archive = static_cast<int64_t>(fs::file_size(served / "P.zip"));

    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "a package downloaded again" : "a first download");
        // The moments of the unpack, counted on a run that goes to the end.
        int calls = 0;
        {
            testsupport::TempDir scratch;
            if (replacing) installOld(scratch.Path());
            fs::copy_file(served / "P.zip", scratch / "P.zip.part");
            KillingWrites counting(0);
            ASSERT_EQ(PackageUnpacker(counting).Run(JobIn(scratch.Path())).outcome,
                      PackageUnpacker::Outcome::Unpacked);
            calls = counting.Count();
        }
        std::vector<Moment> moments = {{0, 0}, {archive / 3, 0}, {archive * 2 / 3, 0}};
        for (int call = 1; call <= calls; ++call) moments.push_back({-1, call});

        int sawOld = 0, sawNew = 0, sawNone = 0;
        for (const Moment& moment : moments) {
            SCOPED_TRACE(moment.bytes >= 0
                             ? "killed at byte " + std::to_string(moment.bytes) + " of the fetch"
                             : "killed at moment " + std::to_string(moment.call) + " of the unpack");
            testsupport::TempDir root;
            if (replacing) installOld(root.Path());
            const int status = RunChild(moment, root.Path(), server.WebAddress() + "P.zip");
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

            library::SweepPackageLeftovers(root.Path(), nullptr);
            const Files after = Contents(root.Path());
            if (after == newPackage) {
                ++sawNew;
            } else if (replacing && after == oldPackage) {
                ++sawOld;
            } else {
                EXPECT_EQ(after, Files{}) << "neither whole nor absent, or something left behind";
                ++sawNone;
            }
        }
        // The sweep of moments crossed the point where the new package takes over.
        EXPECT_GT(sawNew, 0);
        EXPECT_GT(replacing ? sawOld : sawNone, 0);
        EXPECT_EQ(replacing ? sawNone : sawOld, 0);
    }
    server.Stop();
}

}  // namespace
