// The mix: gain through channel, group and master with mute and pause; stealing when every channel
// is busy; handles that outlive their channel.
#include <gtest/gtest.h>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::Channel;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

namespace {

using audiotest::kRate;

// Plays a constant level through an offline audio system, so a rendered sample divided by 0.25 is
// the gain that was applied. The tests set volumes, priorities or handles first, then render and
// compare samples, positions and result codes. Nothing is mixed until Render is called, which lets
// a test fill the 32 channels or change settings between blocks without a sound running on. Cases
// in a table each get a new Fixture, so no channel or group setting carries over from one to the
// next.
struct Fixture {
    // Members are destroyed in reverse order, so the directory outlives the sound and the audio
    // system that loaded a file from it.
    testsupport::TempDir dir;
    audiotest::OfflineAudio audio;
    engine::SoundPtr quarter;  // one second of 0.25
    Fixture() {
        audiotest::WriteLevel(dir / "quarter.wav", 1000, 0.25f);
        quarter = audio.Load(dir / "quarter.wav", Sample);
    }
};

}  // namespace

TEST(AudioMix, GainIsChannelTimesGroupTimesMasterWithMuteAndPause) {
    struct Case {
        float channel, group, master;
        bool groupMute, masterMute, channelPaused, groupPaused, masterPaused;
        float heard;
        bool advances;
        const char* why;
    };
    // The expected level is 0.25 times the three volumes, cut at 1: halves everywhere give 0.25 *
    // 0.125 = 0.03125, and a group at 8 would give 2.0 but is heard as 1.0. Mute and pause both
    // give silence; only the position tells them apart.
    const Case cases[] = {
        {1, 1, 1, false, false, false, false, false, 0.25f, true, "unity passes the sample through"},
        {0.5f, 1, 1, false, false, false, false, false, 0.125f, true, "channel volume"},
        {1, 0.5f, 1, false, false, false, false, false, 0.125f, true, "group volume"},
        {1, 1, 0.5f, false, false, false, false, false, 0.125f, true, "master volume"},
        {0.5f, 0.5f, 0.5f, false, false, false, false, false, 0.03125f, true, "the three multiply"},
        {1, 1.2f, 1, false, false, false, false, false, 0.3f, true, "a group may go above 1"},
        {1, 8, 1, false, false, false, false, false, 1.0f, true, "the mix clips at full scale"},
        {1, 0, 1, false, false, false, false, false, 0.0f, true, "volume 0 still advances"},
        {1, 1, 1, true, false, false, false, false, 0.0f, true, "a muted group advances silently"},
        {1, 1, 1, false, true, false, false, false, 0.0f, true, "a muted master advances silently"},
        {1, 1, 1, false, false, true, false, false, 0.0f, false, "a paused channel holds still"},
        {1, 1, 1, false, false, false, true, false, 0.0f, false, "a paused group holds its channels"},
        {1, 1, 1, false, false, false, false, true, 0.0f, false, "a paused master holds everything"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f;
        auto group = f.audio->CreateChannelGroup("notes");
        auto master = f.audio->GetMasterChannelGroup();
        group->SetVolume(c.group);
        group->SetMute(c.groupMute);
        group->SetPaused(c.groupPaused);
        master->SetVolume(c.master);
        master->SetMute(c.masterMute);
        master->SetPaused(c.masterPaused);
        engine::PlayOptions options;
        options.volume = c.channel;
        options.paused = c.channelPaused;
        // Group, master and channel settings are all in place before the first block, so its first
        // sample must already have the final gain, with no glide from an earlier one.
        auto channel = f.audio->PlaySound(f.quarter, group, options).channel;
        const auto out = f.audio.Render(256);
        EXPECT_FLOAT_EQ(out[0], c.heard);
        // Index 511 is the right side of frame 255, so the two checks cover both ends of the block
        // and both sides.
        EXPECT_FLOAT_EQ(out[511], c.heard);
        // 256 frames at 48 kHz are 5.33 ms; a paused channel must still read 0.
        EXPECT_DOUBLE_EQ(channel.GetPositionMs(), c.advances ? 256.0 * 1000 / kRate : 0.0);
    }
}

TEST(AudioMix, AChangedVolumeGlidesOverOneBlock) {
    Fixture f;
    auto channel = f.audio->PlaySound(f.quarter);
    // One block at full volume gives the glide a gain to start from; a volume set before the first
    // block would apply at once.
    f.audio.Render(256);
    channel.SetVolume(0.0f);
    const auto glide = audiotest::Left(f.audio.Render(256));
    EXPECT_GT(glide[0], 0.24f);
    // Halfway through the block the gain is about one half, so 0.25 has fallen to 0.125. One step
    // of the glide is 0.25 / 256, about 0.001, so the tolerance allows a step or two.
    EXPECT_NEAR(glide[128], 0.125f, 0.002f);
    EXPECT_FLOAT_EQ(glide[255], 0.0f);
    EXPECT_FLOAT_EQ(audiotest::Left(f.audio.Render(256))[0], 0.0f);
}

TEST(AudioMix, ABusyMixerStealsTheLeastImportantOldestChannel) {
    struct Case {
        std::vector<std::pair<int, int>> priorities;  // {channel index, priority}; others stay 128
        int incoming;
        int stolen;  // index of the channel taken, -1: the play fails
        const char* why;
    };
    const Case cases[] = {
        {{}, 128, 0, "among equals the oldest goes"},
        {{{5, 200}}, 128, 5, "a less important channel goes first"},
        {{{3, 200}, {7, 200}}, 128, 3, "the oldest of the least important"},
        {{{3, 200}, {7, 256}}, 128, 7, "the largest value is the least important"},
        {{}, 0, 0, "a most important sound takes a default one"},
        {{}, 200, -1, "a less important sound steals nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f;
        std::vector<Channel> channels;
        // Fills the mixer in order, so a lower index means an older channel. Nothing is rendered
        // afterwards, so none of them can end by itself before the extra play.
        for (int i = 0; i < 32; ++i) channels.push_back(f.audio->PlaySound(f.quarter));
        for (auto [index, priority] : c.priorities)
            channels[static_cast<size_t>(index)].SetPriority(priority);
        engine::PlayOptions options;
        options.priority = c.incoming;
        const auto started = f.audio->PlaySound(f.quarter, nullptr, options);
        // A newcomer may take a channel of equal or lesser importance, and a larger number means
        // less important: 128 takes one of the 128s, while 200 finds only more important ones and
        // is refused.
        EXPECT_EQ(started.result, c.stolen < 0 ? AudioResult::ERR_CHANNEL_ALLOC : AudioResult::OK);
        EXPECT_EQ(started.channel.IsPlaying(), c.stolen >= 0);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(channels[static_cast<size_t>(i)].IsPlaying(), i != c.stolen) << i;
        // A steal replaces one channel and a refusal changes none, so the count stays at 32 either
        // way.
        EXPECT_EQ(f.audio->GetChannelsPlaying(), 32);
    }
    // Every channel as important as music: all plays fail, nothing is cut.
    Fixture f;
    engine::PlayOptions music;
    music.priority = 0;
    for (int i = 0; i < 32; ++i) f.audio->PlaySound(f.quarter, nullptr, music);
    // Default options carry priority 128, which is less important than the 0 held by every
    // channel.
    EXPECT_EQ(f.audio->PlaySound(f.quarter, nullptr, engine::PlayOptions{}).result,
              AudioResult::ERR_CHANNEL_ALLOC);
}

TEST(AudioMix, StaleHandlesAreHarmless) {
    struct Case {
        const char* why;
        std::function<Channel(Fixture&)> makeStale;
    };
    const Case cases[] = {
        {"stopped",
         [](Fixture& f) {
             auto c = f.audio->PlaySound(f.quarter);
             c.Stop();
             return c;
         }},
        {"ended",
         [](Fixture& f) {
             auto c = f.audio->PlaySound(f.quarter);
             // One second of output uses up the one-second sound, so the channel ends by itself
             // rather than by a call.
             f.audio.Render(kRate);
             return c;
         }},
        {"stolen",
         [](Fixture& f) {
             auto first = f.audio->PlaySound(f.quarter);
             // The first 31 of these plays fill the free channels beside the first one; the 32nd
             // finds none free and steals the oldest, which is the one whose handle is returned.
             for (int i = 0; i < 32; ++i) f.audio->PlaySound(f.quarter);
             return first;
         }},
        {"its sound released",
         [](Fixture& f) {
             auto c = f.audio->PlaySound(f.quarter);
             f.quarter->Release();
             return c;
         }},
        {"its group stopped",
         [](Fixture& f) {
             auto group = f.audio->CreateChannelGroup("g");
             auto c = f.audio->PlaySound(f.quarter, group);
             group->Stop();
             return c;
         }},
        {"never started", [](Fixture&) { return Channel(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Fixture f;
        Channel stale = c.makeStale(f);
        // Whatever now plays in the slots must not feel the stale handle.
        f.audio->GetMasterChannelGroup()->Stop();
        // Loaded again because one of the cases has released the fixture's own sound.
        auto fresh = f.audio.Load(f.dir / "quarter.wav", Sample);
        std::vector<Channel> others;
        // Taking all 32 channels makes sure that the slot the stale handle once named is in use
        // again, so a handle checked by slot alone would reach a new sound.
        for (int i = 0; i < 32; ++i) others.push_back(f.audio->PlaySound(fresh));
        EXPECT_FALSE(stale.IsPlaying());
        EXPECT_EQ(stale.Stop(), AudioResult::ERR_INVALID_HANDLE);
        EXPECT_EQ(stale.SetVolume(0.0f), AudioResult::ERR_INVALID_HANDLE);
        EXPECT_EQ(stale.SetPositionMs(10.0), AudioResult::ERR_INVALID_HANDLE);
        EXPECT_EQ(stale.SetPaused(true), AudioResult::ERR_INVALID_HANDLE);
        EXPECT_EQ(stale.GetVolume(), 0.0f);
        EXPECT_EQ(stale.GetPositionMs(), 0.0);
        // Had one of the calls above got through, a channel here would be stopped, silent or
        // paused.
        for (const auto& other : others) {
            EXPECT_TRUE(other.IsPlaying());
            EXPECT_EQ(other.GetVolume(), 1.0f);
            EXPECT_FALSE(other.GetPaused());
        }
    }
    // After the system is gone every handle reads as stopped.
    Fixture f;
    auto channel = f.audio->PlaySound(f.quarter);
    auto group = f.audio->CreateChannelGroup("g");
    f.audio->Release();
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_EQ(channel.SetVolume(1.0f), AudioResult::ERR_INVALID_HANDLE);
    // On a released system the answer is ERR_UNINITIALIZED, not the ERR_INVALID_HANDLE that a
    // released group gives while the system is alive.
    EXPECT_EQ(f.audio->PlaySound(f.quarter, group, engine::PlayOptions{}).result,
              AudioResult::ERR_UNINITIALIZED);
    EXPECT_EQ(f.audio->CreateSound(f.dir / "quarter.wav", Sample).result, AudioResult::ERR_UNINITIALIZED);
}

TEST(AudioMix, AReleasedGroupsChannelsGoOnInTheMaster) {
    Fixture f;
    auto group = f.audio->CreateChannelGroup("music");
    group->SetVolume(0.5f);
    auto channel = f.audio->PlaySound(f.quarter, group);
    EXPECT_EQ(group->GetNumChannels(), 1);
    EXPECT_TRUE(group->GetChannel(0) == channel);
    EXPECT_FLOAT_EQ(f.audio.Render(256)[0], 0.125f);
    EXPECT_EQ(group->Release(), AudioResult::OK);
    f.audio.Render(256);  // the gain glides back to the master's
    // Gliding from 0.125 took the whole block before, so this is the first one to start at the
    // full 0.25.
    EXPECT_FLOAT_EQ(f.audio.Render(256)[0], 0.25f);
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_EQ(group->SetVolume(1.0f), AudioResult::ERR_INVALID_HANDLE);
    // The channel has moved to the master and its handle stays valid, while the group's handle now
    // counts nothing and refuses changes.
    EXPECT_EQ(group->GetNumChannels(), 0);
    EXPECT_EQ(f.audio->PlaySound(f.quarter, group, engine::PlayOptions{}).result,
              AudioResult::ERR_INVALID_HANDLE);
    EXPECT_EQ(f.audio->GetMasterChannelGroup()->Release(), AudioResult::ERR_INVALID_PARAM);
}

TEST(AudioMix, AStreamPlaysOnOneChannelAndRestartsWhenPlayedAgain) {
    Fixture f;
    audiotest::WriteRamp(f.dir / "ramp.wav", 24000, kRate);
    auto stream = f.audio.Load(f.dir / "ramp.wav", Stream);
    auto first = f.audio->PlaySound(stream);
    f.audio.Render(1000);
    auto second = f.audio->PlaySound(stream);
    EXPECT_FALSE(first.IsPlaying());
    // The new channel starts at the first frame; the old one fades out over its first few ms.
    const auto restarted = f.audio.Render(256);
    // Index 400 is the left side of frame 200, about 4 ms in. Any rest of the old channel, which
    // had reached frame 1000 before the restart, would add to the sample and name a wrong frame.
    EXPECT_EQ(audiotest::RampFrame(restarted[2 * 200]), 200);
    EXPECT_EQ(f.audio->GetChannelsPlaying(), 1);
    // Samples play on as many channels as asked.
    f.audio->PlaySound(f.quarter);
    f.audio->PlaySound(f.quarter);
    EXPECT_EQ(f.audio->GetChannelsPlaying(), 3);
    EXPECT_TRUE(second.IsPlaying());
}
