// The drum path's latency through the sound front: from PlayDrumPad on a MIDI-like thread to the
// first audible sample leaving the mix, on SDL (its dummy driver unless SDL_AUDIODRIVER names a
// real one) and on the offline output pulled by a rendering thread at the device's pace. Also the
// heap allocations of each PlayDrumPad call, counted by a replaced global operator new.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "core/AppConst.h"
#include "core/LocalConfig.h"
#include "engine/Runtime.h"
#include "sound/FmodMusicManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr int kHits = 200;

// A data folder with the packaged snare, and a runtime on it, for one benchmark.
class BenchProgram {
public:
    BenchProgram() {
        m_Dir =
            std::filesystem::temp_directory_path() / ("chipfall-bench-front-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_Dir);
        WriteSnare(m_Dir / "package" / "DefaultSound" / "Drum1" / "Snare.ogg");
        engine::RuntimeOptions options;
        options.dataFolder = m_Dir / "package";
        options.persistentDataPath = m_Dir / "data";
        options.storageRoot = m_Dir / "storage";
        std::filesystem::create_directories(options.persistentDataPath);
        m_Runtime = std::make_unique<engine::Runtime>(std::move(options));
        AppConst::Reset();
        LocalConfig::RestoreDefaults();
        LocalConfig::Init();
    }
    ~BenchProgram() {
        m_Runtime.reset();
        AppConst::Reset();
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    FmodMusicManager& Start(FmodMusicManager::Options options) {
        auto& object = m_Runtime->CreateObject("Splash");
        return object.AddComponent<FmodMusicManager>(std::move(options));
    }
    void Frame() { m_Runtime->Loop().RunFrame(); }

private:
    static void WriteSnare(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
        if (!file) std::abort();
        std::vector<float> data(kRate / 4);
        for (size_t i = 0; i < data.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            data[i] = static_cast<float>(0.5 * std::exp(-20.0 * t) * std::sin(2 * M_PI * 200.0 * t));
        }
        data[0] = 0.5f;  // audible from its first frame
        sf_writef_float(file, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(file);
    }

    std::filesystem::path m_Dir;
    std::unique_ptr<engine::Runtime> m_Runtime;
};

// Marks the moment the first audible sample of a block leaves the mix, once armed.
class Tap {
public:
    void Arm() { m_Armed = true; }
    bool Armed() const { return m_Armed.load(); }
    Clock::time_point Heard() const { return m_Heard; }
    // Called right after a block was mixed.
    void Look(const float* out, int frames, int rate) {
        if (!m_Armed.load()) return;
        const auto mixed = Clock::now();
        for (int i = 0; i < frames; ++i) {
            if (out[2 * i] != 0.0f) {
                // The sample i frames into the block comes out that much after the block's start.
                m_Heard = mixed + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(static_cast<double>(i) / rate));
                m_Armed = false;
                return;
            }
        }
    }

private:
    std::atomic<bool> m_Armed{false};
    Clock::time_point m_Heard{};
};

// An output that hands every block to a real one and shows it to the tap.
class TappedOutput : public engine::IAudioOutput {
public:
    TappedOutput(std::unique_ptr<engine::IAudioOutput> inner, Tap& tap)
        : m_Inner(std::move(inner)), m_Tap(tap) {}
    bool Open(int sampleRate, int blockFrames, PullFn pull) override {
        return m_Inner->Open(sampleRate, blockFrames, [this, pull](float* out, int frames) {
            pull(out, frames);
            m_Tap.Look(out, frames, SampleRate());
        });
    }
    void Start() override { m_Inner->Start(); }
    void Close() override { m_Inner->Close(); }
    int SampleRate() const override { return m_Inner->SampleRate(); }
    int BlockFrames() const override { return m_Inner->BlockFrames(); }
    bool PullsByItself() const override { return true; }
    std::string Name() const override { return m_Inner->Name(); }

private:
    std::unique_ptr<engine::IAudioOutput> m_Inner;
    Tap& m_Tap;
};

// A thread that plays the snare when asked, as a MIDI input thread would; it notes when it called.
class MidiThread {
public:
    explicit MidiThread(FmodMusicManager& front)
        : m_Calls(Reserved(kHits)), m_Thread([this, &front] {
              while (!m_Quit.load()) {
                  if (!m_Go.exchange(false)) {
                      std::this_thread::yield();
                      continue;
                  }
                  m_Played = Clock::now();
                  bench::Measure(m_Calls, [&] { front.PlayDrumPad(-1, Kessaro::EChannel::Snare, false); });
                  m_Done = true;
              }
          }) {}
    ~MidiThread() {
        m_Quit = true;
        m_Thread.join();
    }
    Clock::time_point Hit() {
        m_Done = false;
        m_Go = true;
        while (!m_Done.load()) std::this_thread::yield();
        return m_Played;
    }
    // The calls so far; read once the thread has been told no more.
    const bench::Samples& Calls() const { return m_Calls; }

private:
    static bench::Samples Reserved(size_t n) {
        bench::Samples s;
        s.micros.reserve(n);
        s.allocations.reserve(n);
        return s;
    }

    bench::Samples m_Calls;
    std::atomic<bool> m_Go{false};
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Quit{false};
    Clock::time_point m_Played{};
    std::thread m_Thread;
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// Hits land anywhere inside a block period; each waits until its first sample came out.
void MeasureHits(benchmark::State& state, BenchProgram& program, FmodMusicManager& front, Tap& tap) {
    if (!front.DefaultSound("Snare")) {
        state.SkipWithError("no snare loaded");
        return;
    }
    MidiThread midi(front);
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < kHits; ++i) {
            front.NoteGroup()->Stop();
            program.Frame();  // the fade pass drops the stopped voice
            std::this_thread::sleep_for(std::chrono::microseconds(8000 + random() % 5333));
            tap.Arm();
            const auto played = midi.Hit();
            while (tap.Armed()) std::this_thread::sleep_for(std::chrono::microseconds(50));
            latencies.push_back(std::chrono::duration<double, std::milli>(tap.Heard() - played).count());
        }
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["worst_ms"] = Percentile(latencies, 1.0);
    state.counters["block_ms"] = 1000.0 * front.System().BlockFrames() / front.System().SampleRate();
    // The first call may still size the voice list; the steady state is what follows.
    std::vector<double> allocations(midi.Calls().allocations.begin() + 1, midi.Calls().allocations.end());
    state.counters["allocs_per_hit_median"] = Percentile(allocations, 0.5);
    state.counters["allocs_per_hit_max"] = Percentile(allocations, 1.0);
    state.SetLabel(front.System().OutputName());
}

void BM_DrumPadToFirstSound_Sdl(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // a real device when asked for
    BenchProgram program;
    Tap tap;
    FmodMusicManager::Options options;
    options.device = std::make_unique<TappedOutput>(engine::MakeSdlAudioOutput(), tap);
    auto& front = program.Start(std::move(options));
    MeasureHits(state, program, front, tap);
}
BENCHMARK(BM_DrumPadToFirstSound_Sdl)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DrumPadToFirstSound_OfflineThread(benchmark::State& state) {
    BenchProgram program;
    Tap tap;
    FmodMusicManager::Options options;
    options.output.mode = engine::OutputConfig::Mode::Offline;
    options.output.sampleRate = kRate;
    options.output.blockFrames = kBlock;
    auto& front = program.Start(std::move(options));
    // The rendering thread mixes a block every block period, as a sound card pulls.
    std::atomic<bool> quit{false};
    std::thread audio([&] {
        std::vector<float> block(kBlock * 2);
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(kBlock) / kRate));
        auto next = Clock::now();
        while (!quit.load()) {
            front.System().Render(block.data(), kBlock);
            tap.Look(block.data(), kBlock, kRate);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    MeasureHits(state, program, front, tap);
    quit = true;
    audio.join();
}
BENCHMARK(BM_DrumPadToFirstSound_OfflineThread)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
