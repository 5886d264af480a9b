// Chart load time: a generated four-minute DTX chart (8 lanes on a 16th grid at 240 BPM, about 12,000
// chips, tempo and bar-length changes, sounds defined after the chips) read the way a play run reads it,
// beside the time to read the same file's bytes and lines, so the load is a ratio to plain I/O.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "TimingReporter.h"
#include "charts/DTXLoader.h"
#include "core/Common.h"
#include "library/Folder.h"
#include "library/SongFile.h"

namespace {

constexpr int kBars = 240;  // at 240 BPM a bar lasts one second

// Lane channel and its 16-character mask of the 16ths it plays: 50 chips a bar.
struct Lane {
    const char* channel;
    const char* zz;
    const char* mask;
};
constexpr Lane kLanes[] = {
    {"11", "01", "xxxxxxxxxxxxxxxx"},  // hi-hat: every 16th
    {"13", "02", "x.x.x.x.x.x.x.x."},  // bass drum: 8ths
    {"12", "03", "..x...x...x.x.x."},  // snare
    {"16", "04", "x.......x......."},  // cymbal
    {"14", "05", "...x...x...x...x"},  // high tom
    {"15", "06", ".x...x...x...x.."},  // low tom
    {"17", "07", "..x...x...x...x."},  // floor tom
    {"1A", "08", "x...x...x...x..."},  // left cymbal
};

std::string ChartText() {
    std::ostringstream out;
    out << "#TITLE: Generated load test\n#ARTIST: bench\n#BPM: 240\n#BPM01: 232\n#BPM02: 248\n";
    out << "#00001: 09\n";  // the music, on bar 0
    for (int bar = 0; bar < kBars; ++bar) {
        char number[4];
        std::snprintf(number, sizeof number, "%03d", bar);
        // A tempo change every 16 bars (average 240) and a 3/4 bar every 32, back to 4/4 after it.
        if (bar % 16 == 8) out << '#' << number << "08: " << (bar % 32 == 8 ? "01" : "02") << '\n';
        if (bar % 32 == 20) out << '#' << number << "02: 0.75\n";
        if (bar % 32 == 21) out << '#' << number << "02: 1\n";
        for (const Lane& lane : kLanes) {
            std::string pairs;
            for (const char* c = lane.mask; *c; ++c) pairs += *c == 'x' ? lane.zz : "00";
            out << '#' << number << lane.channel << ": " << pairs << '\n';
        }
    }
    // Sounds after the chips: the forward-reference path of the reader.
    for (int i = 1; i <= 9; ++i) out << "#WAV0" << i << ": sound" << i << ".wav\n";
    return out.str();
}

class ChartFile {
public:
    ChartFile() {
        m_Path = std::filesystem::temp_directory_path() /
                 ("chipfall-bench-" + std::to_string(::getpid()) + "-chart_load.dtx");
        std::ofstream(m_Path, std::ios::binary) << ChartText();
    }
    ~ChartFile() {
        std::error_code ec;
        std::filesystem::remove(m_Path, ec);
    }
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

const ChartFile& File() {
    static const ChartFile file;
    return file;
}

void BM_SongFileLoad(benchmark::State& state) {
    size_t chips = 0;
    for (auto _ : state) {
        Folder entry(FolderType::Song);
        entry.dtxFullPath = File().Path().string();
        SongFile song(entry);
        chips = song.listChip.size();
        benchmark::DoNotOptimize(song.listChip.data());
    }
    state.counters["chips"] = static_cast<double>(chips);
    state.counters["chips/s"] =
        benchmark::Counter(static_cast<double>(chips), benchmark::Counter::kIsIterationInvariantRate);
}

// The reader alone on text already in memory: lex, notation and timing, no file and no decoding.
void BM_DtxParseText(benchmark::State& state) {
    const std::string text = Common::LoadTextFile(File().Path());
    for (auto _ : state) {
        Kessaro::DTXLoader dtx;
        dtx.LoadAll(text, 1.0, 0);
        benchmark::DoNotOptimize(dtx.listChip.data());
    }
}

void BM_ReadBytes(benchmark::State& state) {
    size_t size = 0;
    for (auto _ : state) {
        const auto bytes = Common::ReadAllBytes(File().Path());
        size = bytes ? bytes->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_ReadLines(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(File().Path(), std::ios::binary);
        std::string line;
        size_t lines = 0;
        while (std::getline(in, line)) ++lines;
        benchmark::DoNotOptimize(lines);
    }
}

BENCHMARK(BM_SongFileLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DtxParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// How the song file's load compares with reading the file's bytes and lines.
void PrintRatios(const bench::TimingReporter& reporter) {
    const double load = reporter.RealTime("BM_SongFileLoad");
    const double bytes = reporter.RealTime("BM_ReadBytes");
    const double lines = reporter.RealTime("BM_ReadLines");
    if (load <= 0 || bytes <= 0 || lines <= 0) return;
    std::printf("song file load = %.1f x reading the bytes, %.1f x reading the lines (%s)\n", load / bytes,
                load / lines, File().Path().filename().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        std::error_code ec;
        std::printf("chart: %ju bytes, %d bars\n",
                    static_cast<uintmax_t>(std::filesystem::file_size(File().Path(), ec)), kBars);
    }
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
