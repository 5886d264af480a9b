// Library listing: a local song root of 10,000 generated song folders (a set.def and a chart each)
// listed the way the library's background job lists it, beside a plain walk of the same tree that
// only reads each set.def, so the listing is a ratio to the I/O; the heap the listed entries keep and
// the peak resident size; and a search over the same tree, narrow and matching every folder.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TimingReporter.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "library/LibraryJob.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSongs = 10000;

class SongTree {
public:
    SongTree() {
        m_Root = fs::temp_directory_path() / ("chipfall-bench-" + std::to_string(::getpid()) + "-library") /
                 "DTXFiles";
        for (int i = 0; i < kSongs; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "song %05d", i);
            const fs::path folder = m_Root / name;
            fs::create_directories(folder);
            std::ofstream(folder / "set.def", std::ios::binary)
                << "#TITLE Song " << i << "\n#L1LABEL BASIC\n#L1FILE chart.dtx\n";
            std::ofstream(folder / "chart.dtx", std::ios::binary)
                << "#TITLE Song " << i << "\n#BPM 120\n#00111: 01010101\n";
        }
    }
    ~SongTree() {
        std::error_code ec;
        fs::remove_all(m_Root.parent_path(), ec);
    }
    const fs::path& Root() const { return m_Root; }

private:
    fs::path m_Root;
};

const SongTree& Tree() {
    static const SongTree tree;
    return tree;
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ListLocalRoot(benchmark::State& state) {
    const std::string root = Tree().Root().string();
    size_t entries = 0;
    double heapPerEntry = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        Folder holder(FolderType::Folder);
        LibraryJob::Progress progress;
        Home::ListLocalFolder(root, "", holder, true, progress);
        Home::SortList(holder.folderList);
        entries = holder.folderList.size();
        heapPerEntry = static_cast<double>(mallinfo2().uordblks - before) / static_cast<double>(entries);
        benchmark::DoNotOptimize(holder.folderList.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["heap_B_per_entry"] = heapPerEntry;
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}

// What the listing cannot do without: every sub-folder found and its set.def read.
void BM_PlainWalkReadingSetDef(benchmark::State& state) {
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(Tree().Root())) {
            std::ifstream in(entry.path() / "set.def", std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bytes += text.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_Search(benchmark::State& state, const char* keyword) {
    const std::string root = Tree().Root().string();
    size_t hits = 0;
    for (auto _ : state) {
        LibraryJob::Progress progress;
        hits = Home::FindSongs(std::nullopt, "", root, keyword, true, false, progress).size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

BENCHMARK(BM_ListLocalRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkReadingSetDef)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, narrow, "song 0042")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, every_folder, "song")->Unit(benchmark::kMillisecond);

// How the listing compares with a plain walk that only reads each set.def.
void PrintRatio(const bench::TimingReporter& reporter) {
    const double listing = reporter.RealTime("BM_ListLocalRoot");
    const double walk = reporter.RealTime("BM_PlainWalkReadingSetDef");
    if (listing <= 0 || walk <= 0) return;
    std::printf("listing %d songs: %.1f ms = %.2f x the plain walk reading each set.def (%.1f ms)\n", kSongs,
                listing, listing / walk, walk);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("song tree: %d folders under %s\n", kSongs, Tree().Root().c_str());
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter);
    benchmark::Shutdown();
    return 0;
}
