// The sound tests' offline system and file writer.
#include "sound/OfflineMix.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mixtest {

// Sets up a sound system that mixes on request and supplies what a test needs around it: a sine
// written to disk as input, then level, tail and polling helpers to judge the outcome. Each render
// carries on where the last one ended, so a test can listen to a stretch, act on the system, and
// listen again.
OfflineMix::OfflineMix() {
    engine::OutputConfig config;
    config.mode = engine::OutputConfig::Mode::Offline;
    config.sampleRate = kRate;
    EXPECT_EQ(m_System.Init(32, config), engine::AudioResult::OK);
}

std::vector<float> OfflineMix::Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    constexpr int kBlock = 256;
    // The last block takes the remainder: 600 frames are mixed as 256, 256 and 88.
    for (int done = 0; done < frames; done += kBlock) {
        m_System.Render(out.data() + static_cast<size_t>(done) * 2, std::min(kBlock, frames - done));
    }
    return out;
}

void WriteSine(const std::filesystem::path& path, double hz, double seconds, int rate, float amplitude) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed open ends this function alone; the calling test runs on without its file.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude *
                     static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

double Rms(const std::vector<float>& samples) {
    // No samples count as silence; dividing by the zero size would give NaN.
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<float> Tail(const std::vector<float>& stereo, int frames) {
    // A render shorter than asked comes back whole.
    const size_t n = std::min(stereo.size(), static_cast<size_t>(frames) * 2);
    return std::vector<float>(stereo.end() - static_cast<std::ptrdiff_t>(n), stereo.end());
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // zero seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace mixtest
