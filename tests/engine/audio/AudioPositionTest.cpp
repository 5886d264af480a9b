// Channel positions to the frame, read back from a ramp whose samples name their own frame: play,
// seek, pause, loop and end, for samples and streams alike.
#include <gtest/gtest.h>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::SoundMode::LoopNormal;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

namespace {

using audiotest::kRate;
constexpr int kRampFrames = 24000;  // 500 ms, below 32768 so every frame has its own value

// Left and right both hold the ramp frames first, first + 1, ... (wrapping at the ramp's end).
void ExpectRamp(const std::vector<float>& out, int from, int count, int first) {
    for (int i = 0; i < count; ++i) {
        const int want = (first + i) % kRampFrames;
        const auto at = static_cast<size_t>(from + i) * 2;
        ASSERT_EQ(audiotest::RampFrame(out[at]), want) << "output frame " << from + i;
        ASSERT_EQ(out[at], out[at + 1]) << "mono plays on both sides";
    }
}

struct Fixture {
    testsupport::TempDir dir;
    audiotest::OfflineAudio audio;
    Fixture() {
        audiotest::WriteRamp(dir / "ramp.wav", kRampFrames, kRate);
        audiotest::WriteRamp(dir / "ramp24k.wav", kRampFrames, 24000);
    }
};

const unsigned kModes[] = {Sample, Stream};

}  // namespace

TEST(AudioPosition, PlaysEveryFrameOnceAndEndsOnTheLast) {
    for (unsigned mode : kModes) {
        SCOPED_TRACE(mode == Stream ? "stream" : "sample");
        Fixture f;
        auto sound = f.audio.Load(f.dir / "ramp.wav", mode);
        EXPECT_DOUBLE_EQ(sound->GetLengthMs(), 500.0);
        auto channel = f.audio->PlaySound(sound);
        auto out = f.audio.Render(1000);
        ExpectRamp(out, 0, 1000, 0);
        EXPECT_DOUBLE_EQ(channel.GetPositionMs(), 1000.0 * 1000 / kRate);
        out = f.audio.Render(kRampFrames - 1000);
        ExpectRamp(out, 0, kRampFrames - 1000, 1000);
        EXPECT_FALSE(channel.IsPlaying()) << "the block that played the last frame ends the channel";
        EXPECT_EQ(audiotest::Rms(f.audio.Render(256)), 0.0);
    }
}

TEST(AudioPosition, SeekTakesEffectAtTheNextFrame) {
    for (unsigned mode : kModes) {
        SCOPED_TRACE(mode == Stream ? "stream" : "sample");
        Fixture f;
        auto sound = f.audio.Load(f.dir / "ramp.wav", mode);
        auto channel = f.audio->PlaySound(sound);
        f.audio.Render(300);
        EXPECT_EQ(channel.SetPositionMs(200.0), AudioResult::OK);
        EXPECT_DOUBLE_EQ(channel.GetPositionMs(), 200.0) << "reads back before any frame is mixed";
        ExpectRamp(f.audio.Render(256), 0, 256, 9600);
        EXPECT_EQ(channel.SetPositionMs(10.5), AudioResult::OK);
        ExpectRamp(f.audio.Render(10), 0, 10, 504);  // 10.5 ms = 504 frames, truncated
        // Past the end stops the channel instead of playing on from somewhere else.
        EXPECT_EQ(channel.SetPositionMs(500.0), AudioResult::ERR_INVALID_POSITION);
        EXPECT_FALSE(channel.IsPlaying());

        // Options set at the play are applied before its first frame.
        engine::PlayOptions options;
        options.positionMs = 100.0;
        auto started = f.audio->PlaySound(sound, nullptr, options);
        ASSERT_EQ(started.result, AudioResult::OK);
        ExpectRamp(f.audio.Render(256), 0, 256, 4800);
        options.positionMs = 600.0;
        EXPECT_EQ(f.audio->PlaySound(sound, nullptr, options).result, AudioResult::ERR_INVALID_POSITION);
    }
}

TEST(AudioPosition, PauseHoldsTheFrameAndResumesOnIt) {
    for (unsigned mode : kModes) {
        SCOPED_TRACE(mode == Stream ? "stream" : "sample");
        Fixture f;
        auto sound = f.audio.Load(f.dir / "ramp.wav", mode);
        auto group = f.audio->CreateChannelGroup("music");
        auto channel = f.audio->PlaySound(sound, group);
        f.audio.Render(700);
        channel.SetPaused(true);
        EXPECT_EQ(audiotest::Rms(f.audio.Render(512)), 0.0);
        EXPECT_DOUBLE_EQ(channel.GetPositionMs(), 700.0 * 1000 / kRate);
        channel.SetPaused(false);
        group->SetPaused(true);
        EXPECT_EQ(audiotest::Rms(f.audio.Render(512)), 0.0);
        group->SetPaused(false);
        ExpectRamp(f.audio.Render(256), 0, 256, 700);
        EXPECT_TRUE(channel.IsPlaying());
        // A seek while paused waits too: it plays from where it was asked to, however long after.
        channel.SetPaused(true);
        channel.SetPositionMs(200.0);
        f.audio.Render(1024);
        EXPECT_DOUBLE_EQ(channel.GetPositionMs(), 200.0);
        channel.SetPaused(false);
        ExpectRamp(f.audio.Render(256), 0, 256, 9600);
    }
}

TEST(AudioPosition, LoopsWrapToTheFirstFrameAndCountDown) {
    for (unsigned mode : kModes) {
        SCOPED_TRACE(mode == Stream ? "stream" : "sample");
        Fixture f;
        auto sound = f.audio.Load(f.dir / "ramp.wav", mode | LoopNormal);
        auto endless = f.audio->PlaySound(sound);
        EXPECT_EQ(endless.GetLoopCount(), -1) << "a looping sound loops endlessly by default";
        endless.SetPositionMs(23900.0 * 1000 / kRate);
        auto out = f.audio.Render(300);
        ExpectRamp(out, 0, 300, 23900);
        EXPECT_NEAR(endless.GetPositionMs(), 200.0 * 1000 / kRate, 1e-9);
        endless.Stop();
        f.audio.Render(256);  // its fade-out

        // Loop count 1: the ramp twice, then the end.
        auto twice = f.audio->PlaySound(sound);
        twice.SetLoopCount(1);
        out = f.audio.Render(2 * kRampFrames);
        ExpectRamp(out, 0, 2 * kRampFrames, 0);
        EXPECT_FALSE(twice.IsPlaying());
    }
    // Without LoopNormal the loop count changes nothing.
    Fixture f;
    auto once = f.audio->PlaySound(f.audio.Load(f.dir / "ramp.wav", Sample));
    once.SetLoopCount(-1);
    f.audio.Render(kRampFrames);
    EXPECT_FALSE(once.IsPlaying());
}

TEST(AudioPosition, SourcesAtAnotherRateKeepTheirOwnTime) {
    // A 24 kHz ramp at 48 kHz: a stream is read at half a frame per output frame, a sample was
    // converted once when made. Either way 100 ms of output is 100 ms of the sound.
    for (unsigned mode : kModes) {
        SCOPED_TRACE(mode == Stream ? "stream" : "sample");
        Fixture f;
        auto sound = f.audio.Load(f.dir / "ramp24k.wav", mode);
        EXPECT_DOUBLE_EQ(sound->GetLengthMs(), 1000.0);
        auto channel = f.audio->PlaySound(sound);
        auto out = f.audio.Render(4800);
        EXPECT_NEAR(channel.GetPositionMs(), 100.0, 1e-9);
        // The ramp is a straight line, which both converters keep: output frame i holds i / 2 (a
        // band-limited converter within its passband ripple, 0.002 dB).
        for (int i = 64; i < 4800; i += 97)
            EXPECT_NEAR(out[static_cast<size_t>(i) * 2] * 32768.0, i / 2.0, 0.05 + i / 2.0 * 2.5e-4);
    }
}
