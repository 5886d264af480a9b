// Song-package archives: unpacking a 50 MB package (made here with libzip: 100 songs, each a chart
// and 512 KB of incompressible "audio") with the program's unpacker, side by side with `unzip` on
// the same file in the same run, and its download from the local server's web port, polled on the
// fixed step (every 20 ms) as the game does. Prints times and throughputs.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/HttpRequest.h"
#include "library/PackageUnpacker.h"
#include "server/GameServer.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"

namespace fs = std::filesystem;

namespace {

// Builds one archive in a temporary folder and uses it for both halves of the measurement. Each
// unpacking run gives PackageUnpacker a fresh copy, then times unzip on the original; after that a
// GameServer serves the same file and HttpRequest fetches it. Medians are printed, and each MB/s
// figure divides the archive's own size, not the unpacked size, by the time. A failed step ends
// the program with 1.
constexpr int kSongs = 100;
constexpr size_t kAudioBytes = 512 * 1024;
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

bool MakePackage(const fs::path& file) {
    int code = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return false;
    // The fixed seed makes the audio bytes the same in each run of the program, so its results can
    // be compared.
    std::mt19937_64 random(11);
    std::vector<std::string> keep;  // libzip reads the buffers at close
    // Room for both strings of each song, so the vector never reallocates and moves strings whose
    // data pointers libzip already holds.
    keep.reserve(kSongs * 2);
    for (int i = 0; i < kSongs; ++i) {
        const std::string song = "BenchPack/song" + std::to_string(i) + "/";
        std::string chart = "#TITLE Bench " + std::to_string(i) + "\n#BPM 120\n";
        // Bars 1 to 399 become 101 to 499, always three digits: bar 1 gives "#10111: 01010101".
        for (int bar = 1; bar < 400; ++bar) chart += "#" + std::to_string(100 + bar) + "11: 01010101\n";
        std::string audio(kAudioBytes, '\0');
        // 65536 draws of 8 bytes fill the 524288 exactly; the bound keeps memcpy inside the
        // string.
        for (size_t k = 0; k + 8 <= audio.size(); k += 8) {
            const uint64_t v = random();
            std::memcpy(&audio[k], &v, 8);
        }
        keep.push_back(std::move(chart));
        keep.push_back(std::move(audio));
        const std::pair<std::string, const std::string*> entries[] = {
            {song + "a.dtx", &keep[keep.size() - 2]}, {song + "bgm.ogg", &keep.back()}};
        for (const auto& [name, data] : entries) {
            // The last argument 0 leaves the buffer's ownership here, so libzip does not free it.
            zip_source_t* src = zip_source_buffer(z, data->data(), data->size(), 0);
            if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) return false;
        }
    }
    // The archive is written here, so write errors show up only now, and `keep` must still be
    // alive.
    return zip_close(z) == 0;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; with 3 runs
// it picks index 1, the middle one.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("chipfall-bench-unpack-" + std::to_string(::getpid()));
    fs::create_directories(dir / "served");
    const fs::path zip = dir / "served" / "BenchPack.zip";
    if (!MakePackage(zip)) {
        std::fprintf(stderr, "cannot make the package\n");
        return 1;
    }
    const double mb = static_cast<double>(fs::file_size(zip)) / (1024.0 * 1024.0);
    std::printf("package: %.1f MB, %d entries\n", mb, kSongs * 2);

    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path root = dir / ("ours" + std::to_string(run));
        fs::create_directories(root);
        // The copy is made before the clock starts, so it is not counted as unpacking.
        fs::copy_file(zip, root / "BenchPack.zip.part");
        PackageUnpacker unpacker;
        PackageUnpacker::Job job{
            root / "BenchPack.zip.part", root / "BenchPack.zip", root, "BenchPack", "", "{0}"};
        const auto start = Clock::now();
        const auto result = unpacker.Run(job);
        ours.push_back(Seconds(start));
        if (result.outcome != PackageUnpacker::Outcome::Unpacked) {
            std::fprintf(stderr, "unpacking failed: %s\n", result.message.c_str());
            return 1;
        }
        const fs::path out = dir / ("unzip" + std::to_string(run));
        const std::string command = "unzip -qo '" + zip.string() + "' -d '" + out.string() + "'";
        // This time also covers starting the shell and the unzip process.
        const auto begin = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "unzip failed\n");
            return 1;
        }
        theirs.push_back(Seconds(begin));
        // Both trees go after each run, so the disk holds only one run's output at a time.
        fs::remove_all(root);
        fs::remove_all(out);
    }
    // A ratio above 1 means the program's unpacker was slower: 0.6 s against 0.4 s prints 1.50.
    const double o = Median(ours), u = Median(theirs);
    std::printf(
        "unpack (median of %d): ours %.3f s (%.0f MB/s, files synced), unzip %.3f s (%.0f MB/s), ratio "
        "%.2f\n",
        kRuns, o, mb / o, u, mb / u, o / u);

    std::string error;
    auto store = ServerStore::Open(dir / "server.db", error);
    ServerSettings settings = ServerSettings::Defaults("BenchKey-16-byte");
    settings.gameSrvWebPort = 0;
    settings.packageFolder = (dir / "served").string();
    GameServer server(settings, *store);
    if (!store || !server.Start("127.0.0.1", 0, error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }
    std::vector<double> downloads;
    for (int run = 0; run < kRuns; ++run) {
        // Started before the request is constructed, so its setup counts as download time.
        const auto start = Clock::now();
        engine::HttpRequest request(server.WebAddress() + "BenchPack.zip", dir / "download.part", {});
        // The end is noticed only after a sleep and a poll, so a time can include up to about one
        // 20 ms step of waiting.
        while (!request.Finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            request.Poll();
        }
        downloads.push_back(Seconds(start));
        if (request.GetStatus() != engine::HttpRequest::Status::Succeeded) {
            std::fprintf(stderr, "download failed: %s\n", request.Error().c_str());
            return 1;
        }
    }
    const double d = Median(downloads);
    std::printf("download from the local server, polled every 20 ms (median of %d): %.3f s (%.0f MB/s)\n",
                kRuns, d, mb / d);
    // Stopped before the folder is removed, since the database and the served package lie inside
    // it.
    server.Stop();
    fs::remove_all(dir);
    return 0;
}
