// Refusing stored files far larger than any the program writes: a 1 GB settings file, preference
// file and favourites file (sparse, so that making them costs nothing) at start-up. Prints the time of
// each refusal and the growth of the process's peak memory across all of them; both should stay
// near what a small file costs, since nothing of the file is read.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/AppConst.h"
#include "core/Common.h"
#include "core/Loom.h"
#include "engine/Preferences.h"
#include "engine/io/StoredFile.h"
#include "library/Home.h"
#include "support/TestApp.h"

namespace fs = std::filesystem;

namespace {

constexpr off_t kHuge = off_t{1} << 30;
constexpr int kRuns = 20;

using Clock = std::chrono::steady_clock;

void MakeSparse(const fs::path& path) {
    fs::remove(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, kHuge) != 0) std::perror(path.c_str());
    if (fd >= 0) ::close(fd);
}

long PeakKilobytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Median time in microseconds of `run`, each run after `prepare` (not timed).
double MedianMicros(const std::function<void()>& prepare, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    testsupport::TestApp app;
    Loom::Initialize();
    const fs::path configs = AppConst::CustomConfigPath();
    fs::create_directories(configs);
    const long peakBefore = PeakKilobytes();

    const double read = MedianMicros([&] { MakeSparse(configs / "huge.bin"); },
                                     [&] { (void)engine::ReadStoredFile(configs / "huge.bin"); });
    const double settings = MedianMicros(
        [&] {
            Loom::WaitForJobs(5);
            Common::ResetSettingsState();
            MakeSparse(configs / "LocalConfig.json");
        },
        [] { Common::LoadConfig(); });
    const double prefs = MedianMicros([&] { MakeSparse(configs / "prefs.json"); },
                                      [&] { engine::JsonFilePreferenceStore store(configs / "prefs.json"); });
    const double favourites = MedianMicros(
        [&] {
            Home::m_Favorites.clear();
            MakeSparse(configs / "Fav.txt");
        },
        [] { Home::LoadFavorites(); });
    Loom::WaitForJobs(5);
    const long peakAfter = PeakKilobytes();

    std::printf("refusing a 1 GB stored file (median of %d runs)\n", kRuns);
    std::printf("  bounded read alone:        %8.1f us\n", read);
    std::printf("  settings load (LoadConfig): %8.1f us (with the defaults written anew)\n", settings);
    std::printf("  preference store:          %8.1f us\n", prefs);
    std::printf("  favourites load:           %8.1f us\n", favourites);
    std::printf("peak memory growth over all %d refusals: %ld KB (peak %ld KB)\n", 4 * kRuns,
                peakAfter - peakBefore, peakAfter);
    Common::ResetSettingsState();
    return 0;
}
