// The cost of refusing charts too large to play: a chart file of many megabytes of chip lines and a
// small one that places millions of chips, loaded the way a play run loads them. Prints the time
// of each load and the peak memory of a process that does nothing but that one load.
//
// CHIPFALL_BENCH_LARGE_MB sets the size of the large file (default 200); CHIPFALL_BENCH_DENSE_MB
// the size of the dense one (default 3, under the size limit).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TimingReporter.h"
#include "library/Folder.h"
#include "library/SongFile.h"

namespace {

size_t MegabytesFrom(const char* name, size_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? static_cast<size_t>(value) : fallback;
}

// Chip lines of 192 bass-drum pairs each, repeated over bars 000 to 999, up to `bytes`.
void WriteChipLines(const std::filesystem::path& path, size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "#WAV01: kick.wav\n";
    std::string pairs;
    for (int k = 0; k < 192; ++k) pairs += "01";
    size_t written = 0;
    for (size_t line = 0; written < bytes; ++line) {
        char head[16];
        std::snprintf(head, sizeof head, "#%03zu13: ", line % 1000);
        out << head << pairs << '\n';
        written += 8 + pairs.size() + 1;
    }
}

struct Charts {
    Charts() {
        const std::string stem = "chipfall-bench-" + std::to_string(::getpid());
        large = std::filesystem::temp_directory_path() / (stem + "-large.dtx");
        dense = std::filesystem::temp_directory_path() / (stem + "-dense.dtx");
        WriteChipLines(large, MegabytesFrom("CHIPFALL_BENCH_LARGE_MB", 200) << 20);
        WriteChipLines(dense, MegabytesFrom("CHIPFALL_BENCH_DENSE_MB", 3) << 20);
    }
    ~Charts() {
        std::error_code ec;
        std::filesystem::remove(large, ec);
        std::filesystem::remove(dense, ec);
    }
    std::filesystem::path large, dense;
};

const Charts& Files() {
    static const Charts charts;
    return charts;
}

bool LoadOnce(const std::filesystem::path& path) {
    Folder entry(FolderType::Song);
    entry.dtxFullPath = path.string();
    SongFile song;
    const bool loaded = song.Load(entry);
    benchmark::DoNotOptimize(song.listChip.data());
    return loaded;
}

void BM_LoadLargeFile(benchmark::State& state) {
    for (auto _ : state) state.counters["loaded"] = LoadOnce(Files().large);
}

void BM_LoadDenseChart(benchmark::State& state) {
    for (auto _ : state) state.counters["loaded"] = LoadOnce(Files().dense);
}

BENCHMARK(BM_LoadLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadDenseChart)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident memory of a child process that does one load (or nothing), in MB.
double PeakMegabytes(const std::filesystem::path* path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (path) LoadOnce(*path);
        ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Charts& charts = Files();
    std::error_code ec;
    std::printf("large chart: %ju bytes; dense chart: %ju bytes\n",
                static_cast<uintmax_t>(std::filesystem::file_size(charts.large, ec)),
                static_cast<uintmax_t>(std::filesystem::file_size(charts.dense, ec)));
    // Before the timed runs, so that the children start from a small parent.
    const double idle = PeakMegabytes(nullptr);
    const double large = PeakMegabytes(&charts.large);
    const double dense = PeakMegabytes(&charts.dense);
    std::printf(
        "peak memory of one load: large %.1f MB, dense %.1f MB (a process that loads nothing: %.1f MB)\n",
        large, dense, idle);
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
