// The music is what is heard, and it stays on the play clock: measured on the rendered output (a
// ramp whose samples name the frame heard, and noise that shows where stretched music really is)
// after a start, a pause, a seek, speed changes, and a minute of a sound card 100 ppm off the clock.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundFrontFixture.h"

using fronttest::FrontApp;
using Kessaro::EChannel;

namespace {

using audiotest::kBlock;
using audiotest::kRate;
constexpr int kRamp = 1;
constexpr int kNoise = 2;
constexpr double kNoteOn = 1000;
constexpr int kOffset = 30;
constexpr int kLead = 170;
constexpr double kBlockMs = 1000.0 * kBlock / kRate;

struct SoundFrontClock : ::testing::Test {
    void SetUp() override {
        audiotest::WriteRamp(song.Path() / "ramp.wav", 120 * kRate);
        // Low-passed noise: it matches itself at one place only.
        float y = 0;
        unsigned n = 99;
        audiotest::WriteSound(
            song.Path() / "noise.wav", audiotest::kWavFloat, kRate, 1, 20 * kRate, [&](int, int) {
                n = n * 1103515245u + 12345u;
                y = 0.7f * y + 0.3f * (static_cast<float>(n >> 16 & 0x7FFF) / 32768.0f - 0.5f);
                return y;
            });
        noise = audiotest::Left(ReadBack(song.Path() / "noise.wav"));
        sounds.entries = {{kRamp, "ramp.wav", true, false}, {kNoise, "noise.wav", true, false}};
        app.Start().LoadSound(sounds, song.Path().string());
        app->SetMusicClock(&clock);
        app->SetMidiInOffset(kLead);
        // The music's own volume, 0.4: a ramp rounded off by the resampler stays clear of full scale.
        app->SetBgmVolume(0.8f);
    }
    static std::vector<float> ReadBack(const std::filesystem::path& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
        std::vector<float> mono(static_cast<size_t>(info.frames));
        sf_readf_float(file, mono.data(), info.frames);
        sf_close(file);
        std::vector<float> stereo(mono.size() * 2);
        for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
        return stereo;
    }
    void Start(int number) {
        clock.now = kNoteOn;
        app->PlayBGM(EChannel::BGM, number, kNoteOn, clock.now, offset);
    }
    // Where the clock says the music is heard now, in ms.
    double Target() { return clock.now - kNoteOn + offset + app->MusicSpeed() * kLead; }
    // `seconds` of output while the clock runs at the game speed, `ppm` fast against the output; a
    // frame of the program (the front's update) every two blocks.
    void Run(double seconds, double ppm = 0, std::vector<float>* heard = nullptr,
             std::vector<double>* positions = nullptr) {
        const int blocks = static_cast<int>(seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b) {
            if (positions) positions->push_back(app->GetBgmPostion());
            const auto out = app.Render(kBlock);
            if (heard) heard->insert(heard->end(), out.begin(), out.end());
            if (!paused) clock.now += kBlockMs * app->MusicSpeed() * (1.0 + ppm * 1e-6);
            if (b % 2 == 1) app.Step(2 * kBlockMs / 1000.0);
        }
    }
    // How far the ramp heard at the end of the next block is from the clock, in ms.
    double HeardOffMs() {
        const double expected = (Target() + (kBlock - 1) * 1000.0 / kRate) * kRate / 1000.0;
        const auto out = app.Render(kBlock);
        clock.now += kBlockMs;
        return audiotest::RampOffset(out[2 * (kBlock - 1)] / app->BgmVolume(), expected) * 1000.0 / kRate;
    }

    testsupport::TempDir song;
    fronttest::FakeSongSounds sounds;
    fronttest::FakeRunClock clock;
    std::vector<float> noise;
    bool paused = false;
    int offset = kOffset;
    FrontApp app;
};

}  // namespace

TEST_F(SoundFrontClock, TheMusicStaysOnThePlayClockThroughEveryChange) {
    Start(kRamp);
    struct Step {
        std::function<void()> act;
        double seconds;  // played afterwards
        double ppm;
        const char* why;
    };
    const Step steps[] = {
        {[] {}, 1.0, 0, "after the start"},
        {[&] {
             app->PauseBGM();
             paused = true;
             Run(0.5);
             paused = false;
             app->PlayBGM();
         },
         1.0, 0, "after a pause and a resume"},
        {[&] {
             app->AddBgmOffset(37);
             offset += 37;
         },
         0.2, 0, "after an offset change, a seek"},
        {[] {}, 50.0, 100, "after 50 s of a sound card 100 ppm slow (5 ms if nothing followed)"},
        {[] {}, 50.0, -100, "and 50 s of one 100 ppm fast"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        s.act();
        Run(s.seconds, s.ppm);
        EXPECT_NEAR(app->GetBgmPostion(), Target(), 1.0) << "the position the front reports";
        EXPECT_NEAR(HeardOffMs(), 0.0, 1.0) << "what is heard";
    }
}

TEST_F(SoundFrontClock, StretchedMusicIsHeardWhereItsPositionSays) {
    // At another speed the music goes through the pitch shift, which holds some of it back (and
    // gives some out early); the position accounts for that. It was 10 ms late at 1.5 and 13.5 ms
    // early at 0.75.
    for (float speed : {1.5f, 0.75f}) {
        SCOPED_TRACE(speed);
        app->StopAllMusic();
        app->SetPitch(speed);
        Start(kNoise);
        Run(0.5);  // past the stretcher's start
        EXPECT_NEAR(app->GetBgmPostion(), Target(), 1.0) << "on the clock";
        std::vector<float> heard;
        std::vector<double> positions;
        Run(1.5, 0, &heard, &positions);
        // Each block's first frames, found in the music: how far from where the position said.
        std::vector<double> frames(positions.size());
        for (size_t b = 0; b < positions.size(); ++b) frames[b] = positions[b] * kRate / 1000.0;
        const double meanMs =
            audiotest::MeanContentOffset(noise, heard, frames, kBlock, 128, kRate / 40) * 1000.0 / kRate;
        EXPECT_NEAR(meanMs, 0.0, 2.5) << "on average (the stretcher itself moves each piece a few ms)";
    }
    app->SetPitch(1.0f);
}

TEST_F(SoundFrontClock, ASpeedChangeKeepsTheMusicOnTheClock) {
    Start(kRamp);
    Run(1.0);
    for (float speed : {1.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(speed);
        app->SetPitch(speed);
        Run(1.0);
        EXPECT_NEAR(app->GetBgmPostion(), Target(), 1.0);
    }
    EXPECT_NEAR(HeardOffMs(), 0.0, 1.0) << "and back at speed 1, to the frame";
}
