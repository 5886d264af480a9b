// Test sound files, the offline audio system and measures on rendered blocks.
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace audiotest {

namespace {

SNDFILE* OpenForWriting(const std::filesystem::path& path, int format, int rate, int channels) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    return file;
}

// Mono PCM16 WAV; value(frame) in -1 .. 1 is rounded to the nearest 1/32768 here rather than
// scaled by libsndfile, so levels and ramps read back exactly.
void WriteWav16(const std::filesystem::path& path, int frames, int rate,
                const std::function<float(int)>& value) {
    SNDFILE* file = OpenForWriting(path, kWav16, rate, 1);
    std::vector<short> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double v = std::clamp(static_cast<double>(value(i)), -1.0, 32767.0 / 32768.0);
        data[static_cast<size_t>(i)] = static_cast<short>(std::lround(v * 32768.0));
    }
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
}

}  // namespace

void WriteSound(const std::filesystem::path& path, int format, int rate, int channels, int frames,
                const std::function<float(int, int)>& value) {
    SNDFILE* file = OpenForWriting(path, format, rate, channels);
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = value(i, c);
    }
    sf_writef_float(file, data.data(), frames);
    sf_close(file);
}

void WriteSine(const std::filesystem::path& path, int format, double hz, double seconds, int rate,
               float amplitude) {
    const int frames = static_cast<int>(seconds * rate);
    WriteSound(path, format, rate, 1, frames, [&](int i, int) {
        return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    });
}

void WriteLevel(const std::filesystem::path& path, double ms, float level, int rate) {
    WriteWav16(path, static_cast<int>(ms * rate / 1000.0), rate, [level](int) { return level; });
}

void WriteRamp(const std::filesystem::path& path, int frames, int rate) {
    WriteWav16(path, frames, rate, [](int i) { return static_cast<float>(i % 32768) / 32768.0f; });
}

int RampFrame(float sample) { return static_cast<int>(std::lround(sample * 32768.0)); }

std::vector<float> RenderBlocks(engine::AudioSystem& system, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int done = 0; done < frames; done += kBlock) {
        system.Render(out.data() + static_cast<size_t>(done) * 2, std::min(kBlock, frames - done));
    }
    return out;
}

OfflineAudio::OfflineAudio(int rate) : m_Rate(rate) {
    engine::OutputConfig config;
    config.mode = engine::OutputConfig::Mode::Offline;
    config.sampleRate = rate;
    EXPECT_EQ(m_System.Init(32, config), engine::AudioResult::OK);
}

engine::SoundPtr OfflineAudio::Load(const std::filesystem::path& path, unsigned mode) {
    auto made = m_System.CreateSound(path, mode);
    EXPECT_EQ(made.result, engine::AudioResult::OK) << path;
    return made.sound;
}

std::vector<float> Left(const std::vector<float>& stereo) {
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

std::vector<float> Tail(const std::vector<float>& stereo, int frames) {
    const size_t n = std::min(stereo.size(), static_cast<size_t>(frames) * 2);
    return std::vector<float>(stereo.end() - static_cast<std::ptrdiff_t>(n), stereo.end());
}

double ZeroCrossingHz(const std::vector<float>& mono, int rate) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < mono.size(); ++i) {
        if (mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + mono[i - 1] / (mono[i - 1] - mono[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

double Rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace audiotest
