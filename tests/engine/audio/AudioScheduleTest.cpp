// Sounds on the output's own sample clock: a start scheduled at a sample begins on it, and a channel
// that follows a clock stays on it, also when the sound card runs 100 ppm off the clock for ten
// minutes, and at once after the clock jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::SoundMode::LoopNormal;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

using audiotest::kRate;

TEST(AudioSchedule, AStartScheduledAtASampleBeginsOnIt) {
    struct Case {
        unsigned mode;
        int rate;
        std::int64_t renderedFirst;  // output frames mixed before the play
        std::int64_t startSample;
        double positionMs;
        double tolerance;  // frames: a converted sound lands within the converter's rounding
        const char* why;
    };
    const Case cases[] = {
        {Sample, kRate, 0, 1000, 100, 0, "a sample, inside the fourth block"},
        {Stream, kRate, 0, 1000, 100, 0, "a stream"},
        {Stream, 44100, 0, 1000, 100, 1, "a stream at 44.1 kHz, through the converter"},
        {Stream, kRate, 512, 700, 0, 0, "a start in the very next block"},
        {Stream, kRate, 2048, 1000, 100, 0, "a start already gone begins in the next block, further in"},
        {Stream, 44100, 2048, 1000, 100, 1, "the same through the converter"},
    };
    testsupport::TempDir dir;
    audiotest::WriteRamp(dir / "ramp48.wav", 24000, kRate);
    audiotest::WriteRamp(dir / "ramp44.wav", 24000, 44100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        audiotest::OfflineAudio audio;
        auto sound = audio.Load(dir / (c.rate == kRate ? "ramp48.wav" : "ramp44.wav"), c.mode);
        audio.Render(static_cast<int>(c.renderedFirst));
        engine::PlayOptions options;
        options.positionMs = c.positionMs;
        options.startSample = c.startSample;
        ASSERT_EQ(audio->PlaySound(sound, nullptr, options).result, AudioResult::OK);
        const auto out = audiotest::Left(audio.Render(4096));
        const std::int64_t begins = std::max(c.startSample, c.renderedFirst) - c.renderedFirst;
        for (std::int64_t i = 0; i < begins; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << "frame " << i;
        const double late = static_cast<double>(std::max<std::int64_t>(0, c.renderedFirst - c.startSample));
        const double expected = (c.positionMs / 1000.0 + late / kRate) * c.rate;
        for (std::int64_t i = begins; i < begins + 64; ++i) {
            const double want = expected + static_cast<double>(i - begins) * c.rate / kRate;
            EXPECT_NEAR(audiotest::RampOffset(out[static_cast<size_t>(i)], want), 0.0, c.tolerance + 0.5)
                << "frame " << i;
        }
    }
}

namespace {

// A looping ramp on a channel that follows a clock of its own.
struct Followed {
    testsupport::TempDir dir;
    audiotest::OfflineAudio audio;
    engine::Channel channel;
    double clockMs = 0;  // where the clock says the ramp should be heard

    Followed() {
        audiotest::WriteRamp(dir / "ramp.wav", 5 * kRate, kRate);
        channel = audio->PlaySound(audio.Load(dir / "ramp.wav", Stream | LoopNormal));
        Anchor();
    }
    // What a frame of the program does: read the clock, tell the channel.
    void Anchor() { channel.Follow({audio->HeardSample(), clockMs, 1000.0 / kRate}); }
    // `seconds` of output; the clock runs `ppm` fast against the output, and is read every 2 blocks.
    void Play(double seconds, double ppm) {
        const int blocks = static_cast<int>(seconds * kRate / audiotest::kBlock);
        std::vector<float> block(audiotest::kBlock * 2);
        for (int b = 0; b < blocks; ++b) {
            audio->Render(block.data(), audiotest::kBlock);
            clockMs += 1000.0 * audiotest::kBlock / kRate * (1.0 + ppm * 1e-6);
            if (b % 2 == 1) Anchor();
        }
    }
    // How far the ramp heard at the end of the next block is from the clock, in ms (the end: a
    // correction blends into the start of its block).
    double OffMs() {
        constexpr int kLast = audiotest::kBlock - 1;
        const double expected = std::fmod(clockMs * kRate / 1000.0 + kLast, 5.0 * kRate);
        const auto out = audio.Render(audiotest::kBlock);
        clockMs += 1000.0 * audiotest::kBlock / kRate;
        return audiotest::RampOffset(out[2 * kLast], expected) * 1000.0 / kRate;
    }
};

}  // namespace

TEST(AudioSchedule, AFollowedChannelStaysOnAClock100PpmOffForTenMinutes) {
    Followed f;
    f.Play(600.0, 100.0);  // ten minutes: 60 ms apart by then if nothing followed
    EXPECT_NEAR(f.OffMs(), 0.0, 2.0);
    EXPECT_NEAR(f.channel.GetPositionMs(), std::fmod(f.clockMs, 5000.0), 2.0)
        << "the position read back is the one heard";
}

TEST(AudioSchedule, AClockThatJumpsIsMetByASeekAtOnce) {
    struct Case {
        double jumpMs;
        const char* why;
    };
    const Case cases[] = {
        {120, "ahead"},
        {-80, "behind"},
        {31, "just over the seek distance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Followed f;
        f.clockMs = 1000;
        f.channel.SetPositionMs(1000);
        f.Play(0.5, 0);
        f.clockMs += c.jumpMs;
        f.Anchor();
        EXPECT_NEAR(f.OffMs(), 0.0, 1.0 / 48) << "in the very next block";
        f.Play(0.5, 0);
        EXPECT_NEAR(f.OffMs(), 0.0, 0.05);
    }
    // Within the seek distance the speed is trimmed instead: no jump, closed within seconds.
    Followed f;
    f.clockMs = 1000;
    f.channel.SetPositionMs(1000);
    f.Play(0.5, 0);
    f.clockMs += 20;
    f.Anchor();
    EXPECT_NEAR(f.OffMs(), -20.0, 0.5) << "not a seek: still behind the clock";
    f.Play(30.0, 0);
    EXPECT_NEAR(f.OffMs(), 0.0, 1.0);
}
