// The mixer's two hot numbers: what one 256-frame block with 32 voices and a pitch-shifted stream
// costs as a share of the block's duration, and how long a play from another thread takes to reach
// the output.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kBlock = 256;

// Fixture files, written once per run into a temporary folder.
struct Files {
    std::filesystem::path dir;
    std::filesystem::path drum;
    std::filesystem::path music;
    Files() {
        dir = std::filesystem::temp_directory_path() / ("chipfall-bench-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        drum = dir / "drum.wav";
        music = dir / "music.ogg";
        Write(drum, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2.0,
              [](double t) { return 0.4 * std::exp(-6.0 * t) * std::sin(2 * M_PI * 180.0 * t); });
        Write(music, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 20.0, [](double t) {
            return 0.3 * std::sin(2 * M_PI * 440.0 * t) +
                   0.2 * std::sin(2 * M_PI * 660.0 * t * (1 + 0.01 * t));
        });
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    template <class F>
    static void Write(const std::filesystem::path& path, int format, int rate, double seconds, F f) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = format;
        SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
        if (!file) std::abort();
        const int frames = static_cast<int>(seconds * rate);
        std::vector<float> data(static_cast<size_t>(frames) * 2);
        for (int i = 0; i < frames; ++i)
            data[2 * i] = data[2 * i + 1] = static_cast<float>(f(double(i) / rate));
        sf_writef_float(file, data.data(), frames);
        sf_close(file);
    }
};

const Files& TheFiles() {
    static Files files;
    return files;
}

// 31 looping drum samples in one group, and music at speed 1.5 kept at its key by the pitch shift.
void StartTheLoad(engine::AudioSystem& audio) {
    using namespace engine;
    auto drum = audio.CreateSound(TheFiles().drum, SoundMode::Sample | SoundMode::LoopNormal).sound;
    auto music = audio.CreateSound(TheFiles().music, SoundMode::Stream | SoundMode::LoopNormal).sound;
    auto notes = audio.CreateChannelGroup("noteGroup");
    auto musicGroup = audio.CreateChannelGroup("musicGroup");
    auto dsp = audio.CreateDSP(DspType::PitchShift);
    dsp->SetParameterFloat(PitchShiftParam::Pitch, 1.0f / 1.5f);
    musicGroup->AddDSP(0, dsp);
    musicGroup->SetPitch(1.5f);
    PlayOptions options;
    for (int i = 0; i < 31; ++i) {
        options.positionMs = 50.0 * i;  // spread over the sample
        options.volume = 0.05f;
        audio.PlaySound(drum, notes, options);
    }
    options = PlayOptions{};
    options.priority = 0;
    audio.PlaySound(music, musicGroup, options);
}

void BM_MixBlock(benchmark::State& state) {
    engine::AudioSystem audio;
    engine::OutputConfig config;
    config.mode = engine::OutputConfig::Mode::Offline;
    audio.Init(32, config);
    StartTheLoad(audio);
    std::vector<float> block(kBlock * 2);
    for (int i = 0; i < 50; ++i) audio.Render(block.data(), kBlock);  // past the stretcher's start
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        audio.Render(block.data(), kBlock);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(block.data());
    }
    if (audio.GetChannelsPlaying() != 32) state.SkipWithError("a voice ended");
    const double blockSeconds = static_cast<double>(kBlock) / kRate;
    double total = 0;
    for (double t : times) total += t;
    std::sort(times.begin(), times.end());
    state.counters["voices"] = audio.GetChannelsPlaying();
    state.counters["share_of_block_pct"] = 100.0 * total / (static_cast<double>(times.size()) * blockSeconds);
    state.counters["p99_block_pct"] = 100.0 * times[times.size() * 99 / 100] / blockSeconds;
    state.counters["worst_block_pct"] = 100.0 * times.back() / blockSeconds;
}
BENCHMARK(BM_MixBlock)->Unit(benchmark::kMicrosecond);

// An output that hands blocks to a real one and notes when the first sound comes out after it is
// armed.
class TappedOutput : public engine::IAudioOutput {
public:
    explicit TappedOutput(std::unique_ptr<engine::IAudioOutput> inner) : m_Inner(std::move(inner)) {}
    bool Open(int sampleRate, int blockFrames, PullFn pull) override {
        return m_Inner->Open(sampleRate, blockFrames, [this, pull](float* out, int frames) {
            pull(out, frames);
            if (!m_Armed.load()) return;
            for (int i = 0; i < frames; ++i) {
                if (out[2 * i] != 0.0f) {
                    // Mixed now; the sample i frames into the block comes out that much later.
                    m_Heard = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(double(i) / SampleRate()));
                    m_Armed = false;
                    return;
                }
            }
        });
    }
    void Start() override { m_Inner->Start(); }
    void Close() override { m_Inner->Close(); }
    int SampleRate() const override { return m_Inner->SampleRate(); }
    int BlockFrames() const override { return m_Inner->BlockFrames(); }
    bool PullsByItself() const override { return true; }
    std::string Name() const override { return m_Inner->Name(); }

    void Arm() { m_Armed = true; }
    bool Armed() const { return m_Armed.load(); }
    Clock::time_point Heard() const { return m_Heard; }

private:
    std::unique_ptr<engine::IAudioOutput> m_Inner;
    std::atomic<bool> m_Armed{false};
    Clock::time_point m_Heard{};
};

void BM_PlayToFirstSound(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // a real device when asked for, else SDL's timed dummy
    auto tapped = std::make_unique<TappedOutput>(engine::MakeSdlAudioOutput());
    TappedOutput* tap = tapped.get();
    engine::AudioSystem audio;
    audio.Init(32, {}, std::move(tapped));
    auto drum = audio.CreateSound(TheFiles().drum, engine::SoundMode::Sample).sound;
    std::mt19937 random(7);
    double worst = 0;
    for (auto _ : state) {
        audio.GetMasterChannelGroup()->Stop();
        // Land anywhere inside a block period.
        std::this_thread::sleep_for(std::chrono::microseconds(6000 + random() % 5333));
        tap->Arm();
        Clock::time_point played;
        std::thread midi([&] {
            played = Clock::now();
            audio.PlaySound(drum);
        });
        midi.join();
        while (tap->Armed()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const double seconds = std::chrono::duration<double>(tap->Heard() - played).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["block_ms"] = 1000.0 * audio.BlockFrames() / audio.SampleRate();
    state.SetLabel(audio.OutputName());
}
BENCHMARK(BM_PlayToFirstSound)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
