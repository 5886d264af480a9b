// The sound engine's figures in one run. First a table: THD+N of our band-limited resampler (a
// sample converted once, a stream through the variable-rate resampler) beside libsoxr at its
// highest quality on the same tones; where the music is heard against the play clock after a
// start, a pause, a seek, at speeds 1.5 and 0.75, and after ten minutes of a sound card 100 ppm off.
// Then the two hot numbers: what one 256-frame block with 32 voices and a pitch-shifted stream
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

// An output whose blocks the benchmark pulls itself, as a device's thread would: streams are
// decoded ahead on their own thread meanwhile, so a pull costs what the audio callback costs.
class PulledOutput : public engine::IAudioOutput {
public:
    bool Open(int sampleRate, int blockFrames, PullFn pull) override {
        m_Rate = sampleRate;
        m_Block = blockFrames;
        m_Pull = std::move(pull);
        return true;
    }
    void Start() override {}
    void Close() override {}
    int SampleRate() const override { return m_Rate; }
    int BlockFrames() const override { return m_Block; }
    bool PullsByItself() const override { return true; }
    std::string Name() const override { return "pulled"; }
    void Pull(float* out, int frames) { m_Pull(out, frames); }

private:
    int m_Rate = 0;
    int m_Block = 0;
    PullFn m_Pull;
};

void BM_MixBlock(benchmark::State& state) {
    auto output = std::make_unique<PulledOutput>();
    PulledOutput* device = output.get();
    engine::AudioSystem audio;
    audio.Init(32, {}, std::move(output));
    StartTheLoad(audio);
    std::vector<float> block(kBlock * 2);
    // Four times faster than a device pulls: the decoding thread keeps well ahead.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kBlock) / kRate / 4));
    auto next = Clock::now();
    for (int i = 0; i < 100; ++i) {  // past the stretcher's start
        device->Pull(block.data(), kBlock);
        std::this_thread::sleep_until(next += period);
    }
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        device->Pull(block.data(), kBlock);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(block.data());
        std::this_thread::sleep_until(next += period);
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
BENCHMARK(BM_MixBlock)->Iterations(4000)->Unit(benchmark::kMicrosecond);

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

#if __has_include("support/AudioFixtures.h")

#include <soxr.h>

#include <cstdio>
#include <functional>

#include "core/LocalConfig.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "sound/FmodMusicManager.h"
#include "support/AudioFixtures.h"
#include "support/TestApp.h"

namespace {

constexpr float kTone = 0.5f;

double Db(double ratio) { return 20.0 * std::log10(ratio + 1e-300); }

// Half a second of what the engine makes of a tone file, after a tenth of a second.
std::vector<float> Ours(const std::filesystem::path& file, unsigned mode) {
    audiotest::OfflineAudio audio;
    audio->PlaySound(audio.Load(file, mode));
    audio.RenderSeconds(0.1);
    return audiotest::Left(audio.RenderSeconds(0.5));
}

// The same tone through libsoxr's one-shot converter at its highest quality.
std::vector<float> Soxr(double hz, int rate) {
    std::vector<float> in(static_cast<size_t>(rate));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = kTone * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    std::vector<float> out(static_cast<size_t>(kRate) + 64);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    size_t made = 0;
    soxr_oneshot(rate, kRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &made, nullptr,
                 &quality, nullptr);
    return std::vector<float>(out.begin() + kRate / 10, out.begin() + kRate / 10 + kRate / 2);
}

void ResamplingFigures() {
    std::printf("Resampling to 48 kHz, THD+N in dB (a tone at -6 dBFS)\n");
    std::printf("  %-22s %14s %14s %14s\n", "source", "ours, sample", "ours, stream", "soxr VHQ");
    struct Tone {
        int rate;
        double hz;
    };
    testsupport::TempDir dir;
    for (const Tone t : {Tone{22050, 1000}, Tone{22050, 10000}, Tone{44100, 1000}, Tone{44100, 15000},
                         Tone{96000, 1000}, Tone{96000, 15000}}) {
        const auto file = dir / ("tone" + std::to_string(t.rate) + "_" + std::to_string(int(t.hz)) + ".wav");
        audiotest::WriteSine(file, audiotest::kWavFloat, t.hz, 1.0, t.rate, kTone);
        const std::string name = std::to_string(t.rate / 1000.0).substr(0, 5) + " kHz, " +
                                 std::to_string(static_cast<int>(t.hz)) + " Hz";
        std::printf("  %-22s %14.1f %14.1f %14.1f\n", name.c_str(),
                    audiotest::ThdNDb(Ours(file, engine::SoundMode::Sample), t.hz, kRate),
                    audiotest::ThdNDb(Ours(file, engine::SoundMode::Stream), t.hz, kRate),
                    audiotest::ThdNDb(Soxr(t.hz, t.rate), t.hz, kRate));
    }
    // Above the output's band: what is left of it, against the tone's level.
    const auto ultra = dir / "ultra.wav";
    audiotest::WriteSine(ultra, audiotest::kWavFloat, 30000, 1.0, 96000, kTone);
    const double level = kTone / std::sqrt(2.0);
    std::printf("  %-22s %14.1f %14.1f %14.1f   (level left, dB)\n", "96 kHz, 30 kHz",
                Db(audiotest::Rms(Ours(ultra, engine::SoundMode::Sample)) / level),
                Db(audiotest::Rms(Ours(ultra, engine::SoundMode::Stream)) / level),
                Db(audiotest::Rms(Soxr(30000, 96000)) / level));
}

// The sound front on a throw-away program, playing one piece of music against a clock the driver
// moves: render a block, move the clock, and every second block a frame of the program.
class MusicRun {
public:
    class RunClock : public IMusicClock {
    public:
        double now = 0;
        double LastedTime_ms() const override { return now; }
    };
    class Songs : public ISongSounds {
    public:
        std::vector<SongSoundEntry> entries;
        std::vector<SongSoundEntry> ListWAV() const override { return entries; }
    };
    static constexpr double kNoteOn = 1000;
    static constexpr int kOffset = 30;
    static constexpr int kLead = 170;

    explicit MusicRun(const std::filesystem::path& music) : m_App(Options(m_Data.Path())) {
        LocalConfig::RestoreDefaults();
        LocalConfig::Init();
        auto& object = m_App.Runtime().CreateObject("Splash");
        FmodMusicManager::Options options;
        options.output.mode = engine::OutputConfig::Mode::Offline;
        front = &object.AddComponent<FmodMusicManager>(std::move(options));
        m_Songs.entries = {{1, music.filename().string(), true, false}};
        front->LoadSound(m_Songs, music.parent_path().string());
        front->SetMusicClock(&clock);
        front->SetMidiInOffset(kLead);
        front->SetBgmVolume(0.8f);  // 0.4: a ramp rounded off by the resampler stays clear of full scale
        clock.now = kNoteOn;
        front->PlayBGM(Kessaro::EChannel::BGM, 1, kNoteOn, clock.now, offset);
    }
    ~MusicRun() { LocalConfig::RestoreDefaults(); }

    double Target() const { return clock.now - kNoteOn + offset + front->MusicSpeed() * kLead; }
    void Run(double seconds, double ppm = 0, std::vector<float>* heard = nullptr,
             std::vector<double>* positions = nullptr) {
        const int blocks = static_cast<int>(seconds * kRate / kBlock);
        std::vector<float> block(kBlock * 2);
        for (int b = 0; b < blocks; ++b) {
            if (positions) positions->push_back(front->GetBgmPostion() * m_Rate / 1000.0);
            front->System().Render(block.data(), kBlock);
            if (heard) heard->insert(heard->end(), block.begin(), block.end());
            if (!paused) clock.now += 1000.0 * kBlock / kRate * front->MusicSpeed() * (1.0 + ppm * 1e-6);
            if (b % 2 == 1) m_App.Step(2.0 * kBlock / kRate);
        }
    }
    // Heard minus clock, in ms, from a ramp at `rate`.
    double RampOffMs(int rate) {
        const double expected = (Target() + (kBlock - 1) * 1000.0 / kRate) * rate / 1000.0;
        std::vector<float> block(kBlock * 2);
        front->System().Render(block.data(), kBlock);
        clock.now += 1000.0 * kBlock / kRate * front->MusicSpeed();
        return audiotest::RampOffset(block[2 * (kBlock - 1)] / front->BgmVolume(), expected) * 1000.0 / rate;
    }
    void SetRate(int rate) { m_Rate = rate; }

    RunClock clock;
    FmodMusicManager* front = nullptr;
    int offset = kOffset;
    bool paused = false;

private:
    static testsupport::TestAppOptions Options(const std::filesystem::path& data) {
        testsupport::TestAppOptions options;
        options.dataFolder = data;
        return options;
    }
    testsupport::TempDir m_Data;
    testsupport::TestApp m_App;
    Songs m_Songs;
    int m_Rate = kRate;
};

void ClockFigures() {
    std::printf(
        "\nMusic against the play clock, heard minus clock in ms (48 kHz output, 256-frame blocks)\n");
    testsupport::TempDir dir;
    audiotest::WriteRamp(dir / "ramp.wav", 20 * kRate, kRate);
    {
        MusicRun run(dir / "ramp.wav");
        run.Run(1.0);
        std::printf("  %-44s %8.3f\n", "after the start", run.RampOffMs(kRate));
        run.front->PauseBGM();
        run.paused = true;
        run.Run(0.5);
        run.paused = false;
        run.front->PlayBGM();
        run.Run(1.0);
        std::printf("  %-44s %8.3f\n", "after a pause and a resume", run.RampOffMs(kRate));
        run.front->AddBgmOffset(37);
        run.offset += 37;
        run.Run(0.2);
        std::printf("  %-44s %8.3f\n", "after a seek (an offset change of 37 ms)", run.RampOffMs(kRate));
    }
    // Noise, found again in what is heard: where stretched music really is.
    std::vector<float> noise(static_cast<size_t>(12 * kRate));
    float y = 0;
    unsigned n = 99;
    for (auto& v : noise) {
        n = n * 1103515245u + 12345u;
        y = 0.7f * y + 0.3f * (static_cast<float>(n >> 16 & 0x7FFF) / 32768.0f - 0.5f);
        v = y;
    }
    audiotest::WriteSound(dir / "noise.wav", audiotest::kWavFloat, kRate, 1, static_cast<int>(noise.size()),
                          [&](int i, int) { return noise[static_cast<size_t>(i)]; });
    for (float speed : {1.5f, 0.75f}) {
        MusicRun run(dir / "noise.wav");
        run.front->SetPitch(speed);
        run.Run(0.5);
        std::vector<float> heard;
        std::vector<double> positions;
        const double reported = run.front->GetBgmPostion() - run.Target();
        run.Run(2.0, 0, &heard, &positions);
        const double mean = audiotest::MeanContentOffset(noise, heard, positions, kBlock, 128, kRate / 40);
        std::printf("  at speed %-35.2f %8.3f   (mean over 2 s; its position: %.3f)\n", speed,
                    mean * 1000.0 / kRate, reported);
    }
    // Ten minutes of 22.05 kHz music (a ramp) with the sound card 100 ppm off the clock.
    constexpr int kLongRate = 22050;
    audiotest::WriteRamp(dir / "long.wav", static_cast<int>(10.2 * 60 * kLongRate), kLongRate);
    for (double ppm : {100.0, -100.0}) {
        MusicRun run(dir / "long.wav");
        run.SetRate(kLongRate);
        run.Run(600.0, ppm);
        const std::string what =
            std::string("after 10 minutes, the card ") + (ppm > 0 ? "100 ppm slow" : "100 ppm fast");
        std::printf("  %-44s %8.3f   (%.0f ms if nothing followed)\n", what.c_str(), run.RampOffMs(kLongRate),
                    600.0 * std::abs(ppm) * 1e-3);
    }
}

void PrintFigures() {
    engine::ScopedLogSink quiet(std::make_shared<engine::CapturingLogSink>());
    ResamplingFigures();
    ClockFigures();
    std::printf("\n");
}

}  // namespace

#else

namespace {

void PrintFigures() {
    std::printf("The resampling and clock figures need the test helpers: CHIPFALL_TESTS=ON\n\n");
}

}  // namespace

#endif

int main(int argc, char** argv) {
    PrintFigures();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
