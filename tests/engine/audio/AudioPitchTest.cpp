// Group pitch and the pitch-shift effect, measured on a rendered sine: pitch alone plays faster and
// higher; with the effect at 1 / pitch, music plays faster at its own key.
#include <gtest/gtest.h>

#include <cmath>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

// Renders a 440 Hz sine through a channel group and checks that speed and key can be set apart.
// The group's pitch scales both, while a PitchShift effect on the group scales only the key, so
// the heard frequency is 440 * pitch * effect and the position moves at pitch alone. The first
// test measures fixed settings, each on its own audio system; the second changes them between
// renders of one playing stream.
TEST(AudioPitch, GroupPitchAndTheEffectSetSpeedAndKey) {
    struct Case {
        unsigned mode;
        float groupPitch;
        float effect;  // 0: no effect on the group
        double hz;
        const char* why;
    };
    const Case cases[] = {
        {Sample, 1.0f, 0, 440, "unchanged"},
        {Sample, 2.0f, 0, 880, "pitch alone doubles speed and frequency"},
        {Stream, 2.0f, 0, 880, "the same for a stream"},
        {Stream, 0.5f, 0, 220, "and halves them"},
        {Stream, 2.0f, 0.5f, 440, "speed 2 with the effect at 1/2 keeps the key"},
        {Stream, 1.5f, 1 / 1.5f, 440, "speed 1.5 keeps the key"},
        {Stream, 0.5f, 2.0f, 440, "speed 0.5 keeps the key"},
        {Sample, 2.0f, 0.5f, 440, "samples go through the effect too"},
        {Stream, 1.0f, 0.5f, 220, "the effect alone lowers the key at the same speed"},
    };
    using audiotest::kRate;
    testsupport::TempDir dir;
    // Four seconds are ample: the fastest case reads 0.6 s of output at speed 2, which is 1.2 s of
    // the file.
    audiotest::WriteSine(dir / "a440.wav", audiotest::kWav16, 440.0, 4.0, kRate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        audiotest::OfflineAudio audio;
        auto sound = audio.Load(dir / "a440.wav", c.mode);
        auto group = audio->CreateChannelGroup("music");
        group->SetPitch(c.groupPitch);
        // Zero leaves the group without an effect, so those cases measure the group's pitch by
        // itself.
        if (c.effect > 0) {
            auto dsp = audio->CreateDSP(engine::DspType::PitchShift);
            ASSERT_EQ(dsp->SetParameterFloat(engine::PitchShiftParam::Pitch, c.effect), AudioResult::OK);
            group->AddDSP(0, dsp);
        }
        auto channel = audio->PlaySound(sound, group);
        audio.Render(kRate / 10);  // past the stretcher's first output
        const auto out = audiotest::Left(audio.Render(kRate / 2));
        EXPECT_NEAR(audiotest::ZeroCrossingHz(out, kRate), c.hz, c.hz * 0.02);
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(audiotest::Rms(out), 0.5 / std::sqrt(2.0), 0.06) << "level kept";
        // The position counts what was heard: 600 ms of output at speed s.
        EXPECT_NEAR(channel.GetPositionMs(), 600.0 * c.groupPitch, 0.5);
    }
}

TEST(AudioPitch, ChangingSpeedWhilePlayingKeepsThePosition) {
    using audiotest::kRate;
    testsupport::TempDir dir;
    audiotest::WriteSine(dir / "a440.wav", audiotest::kWav16, 440.0, 4.0, kRate);
    audiotest::OfflineAudio audio;
    auto group = audio->CreateChannelGroup("music");
    auto dsp = audio->CreateDSP(engine::DspType::PitchShift);
    group->AddDSP(0, dsp);
    auto channel = audio->PlaySound(audio.Load(dir / "a440.wav", Stream), group);
    audio.Render(kRate / 2);
    EXPECT_NEAR(channel.GetPositionMs(), 500.0, 1e-6);
    // Pitch and effect change together between two renders, so no block is heard with only one of
    // them applied.
    group->SetPitch(2.0f);  // into the stretcher
    dsp->SetParameterFloat(engine::PitchShiftParam::Pitch, 0.5f);
    audio.Render(kRate / 4);
    // A quarter of a second at speed 2 adds 500 ms to the 500 already played; the next quarter at
    // speed 1 adds 250.
    EXPECT_NEAR(channel.GetPositionMs(), 1000.0, 0.5);
    group->SetPitch(1.0f);  // and out of it
    dsp->SetParameterFloat(engine::PitchShiftParam::Pitch, 1.0f);
    audio.Render(kRate / 4);
    EXPECT_NEAR(channel.GetPositionMs(), 1250.0, 0.5);
    EXPECT_NEAR(audiotest::ZeroCrossingHz(audiotest::Left(audio.Render(kRate / 4)), kRate), 440.0,
                440.0 * 0.02);
    // Out-of-range settings are refused and change nothing.
    EXPECT_EQ(dsp->SetParameterFloat(engine::PitchShiftParam::Pitch, 3.0f), AudioResult::ERR_INVALID_PARAM);
    EXPECT_EQ(group->SetPitch(0.0f), AudioResult::ERR_INVALID_PARAM);
    // Still the 1.0 set before the last renders, so the refused 3.0 left no trace.
    EXPECT_FLOAT_EQ(dsp->GetParameterFloat(engine::PitchShiftParam::Pitch), 1.0f);
}
