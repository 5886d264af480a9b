// Sounds at other rates than the output's go through one band-limited converter: measured on
// rendered tones, nothing but the tone comes out (THD+N at or below -90 dB), and what lies above
// the output's band is removed rather than folded back into it.
#include <gtest/gtest.h>

#include <cmath>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

namespace {

using audiotest::kRate;
constexpr float kAmplitude = 0.5f;

// Half a second of the left channel after a tenth of a second to settle.
std::vector<float> Heard(audiotest::OfflineAudio& audio, const engine::SoundPtr& sound) {
    audio->PlaySound(sound);
    audio.RenderSeconds(0.1);
    return audiotest::Left(audio.RenderSeconds(0.5));
}

}  // namespace

TEST(AudioResample, TonesComeOutWithoutFalseTones) {
    struct Case {
        int rate;
        double hz;
        const char* why;
    };
    const Case cases[] = {
        {22050, 1000, "22.05 kHz music, a low tone"},
        {22050, 10000, "22.05 kHz music, near the top of its band"},
        {44100, 1000, "44.1 kHz, a low tone"},
        {44100, 15000, "44.1 kHz, a high tone: the 4-point interpolation made a false tone at 18.9 kHz"},
        {96000, 1000, "96 kHz, a low tone"},
        {96000, 15000, "96 kHz, a high tone"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const auto file = dir / ("tone" + std::to_string(c.rate) + "_" + std::to_string(int(c.hz)) + ".wav");
        audiotest::WriteSine(file, audiotest::kWavFloat, c.hz, 1.0, c.rate, kAmplitude);
        for (unsigned mode : {Sample, Stream}) {
            SCOPED_TRACE(std::string(c.why) + (mode == Stream ? " (stream)" : " (sample)"));
            audiotest::OfflineAudio audio;
            const auto heard = Heard(audio, audio.Load(file, mode));
            EXPECT_LE(audiotest::ThdNDb(heard, c.hz, kRate), -90.0);
            const double levelDb = 20.0 * std::log10(audiotest::Rms(heard) / (kAmplitude / std::sqrt(2.0)));
            EXPECT_NEAR(levelDb, 0.0, 0.1) << "the level is kept";
        }
    }
}

TEST(AudioResample, WhatLiesAboveTheOutputsBandIsRemoved) {
    // A 30 kHz tone in a 96 kHz file would fold to 18 kHz at 48 kHz: nothing of it may be heard.
    testsupport::TempDir dir;
    audiotest::WriteSine(dir / "ultra.wav", audiotest::kWavFloat, 30000, 1.0, 96000, kAmplitude);
    for (unsigned mode : {Sample, Stream}) {
        SCOPED_TRACE(mode == Stream ? "stream" : "sample");
        audiotest::OfflineAudio audio;
        const auto heard = Heard(audio, audio.Load(dir / "ultra.wav", mode));
        const double db = 20.0 * std::log10(audiotest::Rms(heard) / (kAmplitude / std::sqrt(2.0)) + 1e-300);
        EXPECT_LE(db, -90.0);
    }
}

TEST(AudioResample, TheSynthesizersOwnRateIsConvertedAsCleanly) {
    // A user sound at 44.1 kHz (the live-note synthesizer renders there) playing a 15 kHz tone.
    audiotest::OfflineAudio audio;
    constexpr int kUserRate = 44100;
    std::int64_t n = 0;
    auto made = audio->CreateUserSound(1, kUserRate, [&n](float* out, int frames) {
        for (int i = 0; i < frames; ++i, ++n)
            out[i] = kAmplitude * static_cast<float>(std::sin(2.0 * M_PI * 15000.0 * n / kUserRate));
    });
    ASSERT_EQ(made.result, engine::AudioResult::OK);
    const auto heard = Heard(audio, made.sound);
    EXPECT_LE(audiotest::ThdNDb(heard, 15000.0, kRate), -90.0);
}

TEST(AudioResample, ASpeedTrimMakesNoClick) {
    // The clock follower changes a stream's ratio block by block; the tone stays clean through it.
    testsupport::TempDir dir;
    audiotest::WriteSine(dir / "tone.wav", audiotest::kWavFloat, 5000, 3.0, 44100, kAmplitude);
    audiotest::OfflineAudio audio;
    auto channel = audio->PlaySound(audio.Load(dir / "tone.wav", Stream));
    audio.RenderSeconds(0.1);
    // A clock 0.5 ms ahead and running 0.05 % fast: the follower speeds up, never seeks.
    const double msPerSample = 1000.0 / kRate * 1.0005;
    channel.Follow({audio->HeardSample(), channel.GetPositionMs() + 0.5, msPerSample});
    const auto heard = audiotest::Left(audio.RenderSeconds(1.0));
    // The tone slides by up to 0.1 %: fit it piece by piece, at the pitch that fits best.
    double worst = -300;
    for (size_t at = 0; at + 960 <= heard.size(); at += 960) {
        const std::vector<float> piece(heard.begin() + static_cast<std::ptrdiff_t>(at),
                                       heard.begin() + static_cast<std::ptrdiff_t>(at + 960));
        double best = 0;
        double bestHz = 5000;
        for (double step : {0.25, 0.01}) {
            const double from = step == 0.25 ? 4990.0 : bestHz - 0.25;
            const double to = step == 0.25 ? 5020.0 : bestHz + 0.25;
            for (double hz = from; hz <= to; hz += step) {
                const double thdn = audiotest::ThdNDb(piece, hz, kRate);
                if (thdn < best) {
                    best = thdn;
                    bestHz = hz;
                }
            }
        }
        worst = std::max(worst, best);
    }
    EXPECT_LE(worst, -60.0) << "no jump where the ratio changes (a click would be far louder)";
}
