// Test sound files and measures on rendered blocks.
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace audiotest {

// Makes sound files with known content and turns what an offline mixer renders back into numbers.
// The writers build samples in memory and store them through libsndfile, throwing when the file
// can't be opened. OfflineAudio loads such a file and renders interleaved stereo on request; Left
// takes one side of it, and ZeroCrossingHz, Rms or RampFrame reduce samples to a frequency, a
// level or a frame number.
void WriteSound(const std::filesystem::path& path, int format, int rate, int channels, int frames,
                const std::function<float(int, int)>& value) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = value(i, c);
    }
    sf_writef_float(file, data.data(), frames);
    sf_close(file);
}

namespace {

void WriteShorts(const std::filesystem::path& path, int rate, const std::vector<short>& data) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = kWav16;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.string());
    sf_writef_short(file, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(file);
}

}  // namespace

void WriteRamp(const std::filesystem::path& path, int frames, int rate) {
    std::vector<short> data(static_cast<size_t>(frames));
    // The modulo keeps values within 0 .. 32767, which a short can hold; frame 32768 is written as
    // 0 again, so a longer ramp repeats its values.
    for (int i = 0; i < frames; ++i) data[static_cast<size_t>(i)] = static_cast<short>(i % 32768);
    WriteShorts(path, rate, data);
}

void WriteConstant(const std::filesystem::path& path, int frames, int rate, short value) {
    WriteShorts(path, rate, std::vector<short>(static_cast<size_t>(frames), value));
}

void WriteSine(const std::filesystem::path& path, int format, double hz, double seconds, int rate,
               float amplitude) {
    const int frames = static_cast<int>(seconds * rate);
    WriteSound(path, format, rate, 1, frames, [&](int i, int) {
        return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    });
}

// Undoes the usual PCM16 scaling by 1 / 32768: a sample of 0.5 gives frame 16384. Rounding instead
// of truncating absorbs small float errors.
int RampFrame(float sample) { return static_cast<int>(std::lround(sample * 32768.0)); }

OfflineAudio::OfflineAudio(int rate) {
    engine::OutputConfig config;
    config.mode = engine::OutputConfig::Mode::Offline;
    config.sampleRate = rate;
    EXPECT_EQ(m_System.Init(32, config), engine::AudioResult::OK);
}

std::vector<float> OfflineAudio::Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    constexpr int kBlock = 256;
    for (int done = 0; done < frames; done += kBlock) {
        // The last block may be short: 1000 frames go as 256, 256, 256 and 232. The offset is
        // doubled because a frame holds two floats.
        m_System.Render(out.data() + static_cast<size_t>(done) * 2, std::min(kBlock, frames - done));
    }
    return out;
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

double ZeroCrossingHz(const std::vector<float>& mono, int rate) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < mono.size(); ++i) {
        if (mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
            // Places the crossing between the two samples by a straight line: -0.1 then 0.3 puts
            // it 0.25 of the way. The first is below zero and the second isn't, so the divisor
            // can't be zero.
            const double t = static_cast<double>(i - 1) + mono[i - 1] / (mono[i - 1] - mono[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // n crossings span n - 1 periods: three at 10, 110 and 210 with a rate of 48000 give 2 * 48000
    // / 200 = 480 Hz.
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

double Rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace audiotest
