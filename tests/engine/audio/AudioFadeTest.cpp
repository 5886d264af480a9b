// What the listener must never hear: a voice cut from one sample to the next (stops and steals fade
// out over a few ms), a loud voice stolen while a quieter one plays on, and a mix flattened at full
// scale (the master's limiter lowers the gain instead, so 32 full-scale voices stay in range and a
// full-scale drum in the 1.2 note group keeps its shape).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::Channel;
using engine::SoundMode::LoopNormal;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

namespace {

using audiotest::kRate;
constexpr float kLevel = 0.5f;
// The steepest step a fade over 2 ms may take from kLevel: its mean slope, with room for its shape.
constexpr double kFadeStep = kLevel / (0.002 * kRate) * 1.6;

struct Fixture {
    testsupport::TempDir dir;
    audiotest::OfflineAudio audio;
    Fixture() {
        audiotest::WriteLevel(dir / "level.wav", 1000, kLevel);
        audiotest::WriteLevel(dir / "silence.wav", 1000, 0.0f);
    }
};

// Largest step between neighbouring left samples, the last frame before included.
double LargestStep(float before, const std::vector<float>& stereo) {
    double largest = 0;
    float last = before;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        largest = std::max(largest, static_cast<double>(std::abs(stereo[i] - last)));
        last = stereo[i];
    }
    return largest;
}

}  // namespace

TEST(AudioFade, StopsAndStealsFadeOutInsteadOfCutting) {
    struct Case {
        unsigned mode;
        std::function<void(Fixture&, Channel&, const engine::SoundPtr&, const engine::ChannelGroupPtr&)> stop;
        const char* why;
    };
    const Case cases[] = {
        {Sample,
         [](Fixture&, Channel& c, const engine::SoundPtr&, const engine::ChannelGroupPtr&) { c.Stop(); },
         "a channel stopped"},
        {Stream,
         [](Fixture&, Channel& c, const engine::SoundPtr&, const engine::ChannelGroupPtr&) { c.Stop(); },
         "a stream stopped"},
        {Sample,
         [](Fixture&, Channel&, const engine::SoundPtr&, const engine::ChannelGroupPtr& g) { g->Stop(); },
         "its group stopped"},
        {Sample,
         [](Fixture&, Channel&, const engine::SoundPtr& s, const engine::ChannelGroupPtr&) { s->Release(); },
         "its sound released"},
        {Stream,
         [](Fixture& f, Channel&, const engine::SoundPtr& s, const engine::ChannelGroupPtr&) {
             // A stream plays once: its old channel goes (the new one, silent here, takes over).
             auto silent = f.audio->CreateChannelGroup("silent");
             silent->SetVolume(0.0f);
             f.audio->PlaySound(s, silent);
         },
         "a stream played again"},
        {Sample,
         [](Fixture& f, Channel& c, const engine::SoundPtr&, const engine::ChannelGroupPtr&) {
             // 31 more channels fill the mixer; the 33rd play takes the least important, ours.
             c.SetPriority(200);
             auto silence = f.audio.Load(f.dir / "silence.wav", Sample);
             for (int i = 0; i < 32; ++i) f.audio->PlaySound(silence);
         },
         "a channel stolen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f;
        auto sound = f.audio.Load(f.dir / "level.wav", c.mode | LoopNormal);
        auto group = f.audio->CreateChannelGroup("notes");
        auto channel = f.audio->PlaySound(sound, group);
        const float before = f.audio.Render(512)[1022];
        ASSERT_FLOAT_EQ(before, kLevel);
        c.stop(f, channel, sound, group);
        EXPECT_FALSE(channel.IsPlaying()) << "gone for its caller at once";
        const auto after = f.audio.Render(512);
        EXPECT_LE(LargestStep(before, after), kFadeStep) << "no cut from one sample to the next";
        EXPECT_GT(after[2 * static_cast<size_t>(0.001 * kRate)], 0.0f) << "still fading 1 ms on";
        for (size_t i = 2 * static_cast<size_t>(0.005 * kRate); i < after.size(); i += 2) {
            ASSERT_LE(std::abs(after[i]), 1e-6f) << "silent 5 ms on, frame " << i / 2;
        }
    }
}

TEST(AudioFade, TheVoiceToStealIsTheQuietestOfTheLeastImportant) {
    struct Voice {
        int index;
        float volume;
        int priority;
    };
    struct Case {
        std::vector<Voice> set;  // others play at volume 1, priority 128
        int stolen;
        const char* why;
    };
    const Case cases[] = {
        {{}, 0, "among equals the oldest goes"},
        {{{5, 0.1f, 128}}, 5, "the quietest goes, not the oldest"},
        {{{5, 0.1f, 128}, {9, 0.05f, 128}}, 9, "the quietest of two quiet ones"},
        {{{5, 0.1f, 128}, {20, 1.0f, 200}}, 20, "a less important voice goes first, however loud"},
        {{{5, 0.01f, 128}, {20, 1.0f, 200}, {21, 0.5f, 200}}, 21, "the quietest of the least important"},
    };
    testsupport::TempDir dir;
    audiotest::WriteLevel(dir / "hit.wav", 1000, 0.02f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        audiotest::OfflineAudio audio;
        auto hit = audio.Load(dir / "hit.wav", Sample);
        std::vector<Channel> channels;
        for (int i = 0; i < 32; ++i) channels.push_back(audio->PlaySound(hit));
        for (const auto& v : c.set) {
            channels[static_cast<size_t>(v.index)].SetVolume(v.volume);
            channels[static_cast<size_t>(v.index)].SetPriority(v.priority);
        }
        audio.Render(256);  // the mixer hears how loud each one is
        ASSERT_EQ(audio->PlaySound(hit, nullptr, engine::PlayOptions{}).result, AudioResult::OK);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(channels[static_cast<size_t>(i)].IsPlaying(), i != c.stolen) << i;
    }
}

TEST(AudioFade, TheMasterLimitsInsteadOfClipping) {
    struct Case {
        int voices;
        float groupVolume;
        const char* why;
    };
    const Case cases[] = {
        {1, 1.2f, "a full-scale drum in the note group at its loudest, 1.2"},
        {32, 1.0f, "32 full-scale voices at once"},
        {32, 1.2f, "and in the note group at 1.2"},
    };
    testsupport::TempDir dir;
    audiotest::WriteSine(dir / "full.wav", audiotest::kWavFloat, 440.0, 2.0, kRate, 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        audiotest::OfflineAudio audio;
        auto sound = audio.Load(dir / "full.wav", Sample);
        auto notes = audio->CreateChannelGroup("noteGroup");
        notes->SetVolume(c.groupVolume);
        for (int i = 0; i < c.voices; ++i) audio->PlaySound(sound, notes);
        const auto out = audio.RenderSeconds(1.0);
        float peak = 0;
        for (float s : out) peak = std::max(peak, std::abs(s));
        EXPECT_LE(peak, 1.0f) << "no sample beyond full scale";
        EXPECT_GT(peak, 0.9f) << "and the mix is still loud";
        // The gain moves, the wave keeps its shape: a clip at full scale would leave about -20 dB.
        const auto settled = audiotest::Left(audiotest::Tail(out, kRate / 2));
        EXPECT_LE(audiotest::ThdNDb(settled, 440.0, kRate), -40.0);
    }
    // Below full scale the limiter leaves the mix as it is, to the bit.
    audiotest::OfflineAudio audio;
    auto quiet = audio.Load(dir / "full.wav", Sample);
    audio->PlaySound(quiet, nullptr, [] {
        engine::PlayOptions options;
        options.volume = 0.999f;
        return options;
    }());
    const auto out = audiotest::Left(audio.Render(4800));
    for (int i = 0; i < 4800; i += 7) {
        EXPECT_EQ(out[static_cast<size_t>(i)],
                  0.999f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / kRate)))
            << i;
    }
}
