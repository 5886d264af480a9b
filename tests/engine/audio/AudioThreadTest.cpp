// Calls from other threads (a MIDI thread playing drum sounds), user sounds rendered on the audio
// thread, and the real outputs: SDL's dummy driver and the silent fallback when no device opens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::SoundMode::LoopNormal;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

namespace {

using audiotest::kRate;

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    // A ScopedEnv has to be declared before the AudioSystem that reads the variable: Init then
    // sees the new value, and since locals are destroyed in reverse order, the old value comes
    // back after the system is gone.
    ScopedEnv(const char* name, const char* value) : m_Name(name) {
        // The old value is copied before setenv runs, because the pointer getenv returns may no
        // longer be valid once the environment changes.
        if (const char* old = std::getenv(name)) m_Old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // An empty m_Old is taken to mean that there was nothing to put back, so the variable is
        // removed.
        if (m_Old.empty()) {
            unsetenv(m_Name.c_str());
        } else {
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        }
    }

private:
    std::string m_Name;
    std::string m_Old;
};

}  // namespace

// The two threads work in lockstep through the atomics: midi raises played, the renderer answers
// with heard once it has checked a block, and blocks lets midi wait out the fade after a stop.
TEST(AudioThreads, APlayFromAnotherThreadSoundsInTheNextBlock) {
    testsupport::TempDir dir;
    audiotest::WriteLevel(dir / "hit.wav", 3000, 0.25f);  // rings until stopped
    audiotest::OfflineAudio audio;
    auto hit = audio.Load(dir / "hit.wav", Sample);
    // One thread renders blocks back to back while another plays now and then: the first block that
    // begins after a play returned starts with the hit.
    constexpr int kPlays = 40;
    std::atomic<int> played{0};
    std::atomic<int> heard{0};
    std::atomic<int> blocks{0};
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        std::vector<float> block(512);
        while (!stop) {
            // Read before the block is rendered, so only a play that has already returned is
            // expected in it. A play that lands during Render is checked on the next pass, and the
            // constant level makes block[0] 0.25 even if the hit began a block earlier.
            const int before = played.load();
            audio->Render(block.data(), 256);
            ++blocks;
            // Only this thread writes heard, so each play is checked once, on the first block
            // begun after it.
            if (before > heard) {
                EXPECT_FLOAT_EQ(block[0], 0.25f) << "play " << before;
                heard = before;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // a device leaves gaps too
        }
    });
    std::thread midi([&] {
        for (int i = 1; i <= kPlays; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            audio->PlaySound(hit);
            played = i;
            // The hit must stay on until the renderer has checked it, since a stop before that
            // could silence the very block under test.
            audiotest::WaitFor([&] { return heard >= i; }, 5.0);
            audio->GetMasterChannelGroup()->Stop();
            // The stopped hit fades out over the next block before the next one comes.
            const int stoppedAt = blocks;
            // Two blocks, because one may have been under way when the stop came. That one brings
            // the count to stoppedAt + 1 and may have begun too early to fade; the second surely
            // began after the stop. Without this wait the tail of the old hit would add to the
            // 0.25 of the next.
            audiotest::WaitFor([&] { return blocks >= stoppedAt + 2; }, 5.0);
        }
    });
    // The renderer is stopped after midi is done, because midi waits for blocks that only the
    // renderer makes.
    midi.join();
    stop = true;
    renderer.join();
    EXPECT_EQ(heard, kPlays);
}

// Few results are checked on the way, as the calls race and many may rightly fail. What counts is
// that nothing crashes, hangs or races, and that the channel counts hold at the end.
TEST(AudioThreads, StressFromManyThreads) {
    // Run under ThreadSanitizer too: plays, stops, settings, sounds and groups made and released from
    // four threads while a fifth renders and the owner updates.
    testsupport::TempDir dir;
    audiotest::WriteLevel(dir / "hit.wav", 100, 4000 / 32768.0f);
    audiotest::WriteSine(dir / "music.ogg", audiotest::kOgg, 440.0, 1.0, 44100);
    audiotest::OfflineAudio audio;
    std::vector<engine::SoundPtr> sounds = {audio.Load(dir / "hit.wav", Sample),
                                            audio.Load(dir / "music.ogg", Stream | LoopNormal)};
    // n counts samples, not frames, and lives in the callback between calls, giving a sawtooth
    // from -0.1 to 0.098 that runs on across blocks.
    auto user = audio->CreateUserSound(2, 44100, [n = 0](float* out, int frames) mutable {
        for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<float>((n++ % 100) - 50) / 500.0f;
    });
    sounds.push_back(user.sound);
    const std::string hitBytes = testsupport::ReadFile(dir / "hit.wav");
    auto music = audio->CreateChannelGroup("music");
    auto notes = audio->CreateChannelGroup("notes");
    auto dsp = audio->CreateDSP(engine::DspType::PitchShift);
    music->AddDSP(0, dsp);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        std::vector<float> block(512);
        while (!stop) {
            audio->Render(block.data(), 256);
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // a device leaves gaps too
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            // Seeding with the index gives each thread its own sequence of numbers, the same on
            // each run; how the threads interleave still varies.
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<engine::Channel> mine;
            for (int i = 0; i < 1000; ++i) {
                const auto& group = random() % 2 ? music : notes;
                // Cases 0 and 1 share the play, so it comes up twice as often as the others: about
                // 890 times in the 4000 turns of the four threads.
                switch (random() % 9) {
                    case 0:
                    case 1: {
                        engine::PlayOptions options;
                        // 257 makes both ends of the range, 0 and 256, possible.
                        options.priority = static_cast<int>(random() % 257);
                        options.positionMs = static_cast<double>(random() % 50);
                        auto started = audio->PlaySound(sounds[random() % sounds.size()], group, options);
                        if (started.result == AudioResult::OK) mine.push_back(started.channel);
                        break;
                    }
                    case 2:
                        if (!mine.empty()) mine[random() % mine.size()].Stop();
                        // A stopped channel stays in mine, so later turns also call on handles
                        // whose sound has already ended.
                        break;
                    case 3:
                        if (!mine.empty()) {
                            auto& c = mine[random() % mine.size()];
                            c.SetVolume(static_cast<float>(random() % 100) / 100.0f);
                            // Up to 119 ms, past the end of the 100 ms hit, and at times on the
                            // user sound, which refuses to seek. The result is ignored for that
                            // reason.
                            c.SetPositionMs(static_cast<double>(random() % 120));
                            c.GetPositionMs();
                            c.SetPaused(random() % 4 == 0);
                        }
                        break;
                    case 4:
                        group->SetPitch(0.5f + static_cast<float>(random() % 150) / 100.0f);
                        // The effect sits on the music group alone, so it is changed here even
                        // when the group drawn is notes.
                        dsp->SetParameterFloat(engine::PitchShiftParam::Pitch, random() % 2 ? 1.0f : 0.75f);
                        break;
                    case 5:
                        group->SetMute(random() % 2);
                        group->SetPaused(random() % 5 == 0);
                        break;
                    case 6: {
                        auto made = audio->CreateSoundFromMemory({hitBytes.begin(), hitBytes.end()}, Sample);
                        if (made.sound) {
                            audio->PlaySound(made.sound, notes);
                            // About half of these sounds are released right after their play,
                            // while the renderer may be mixing them.
                            if (random() % 2) made.sound->Release();
                        }
                        break;
                    }
                    case 7: {
                        // Several threads may hold a group of this name at the same time. The play
                        // is not checked, so GetChannel(0) may also be asked of an empty group.
                        auto temp = audio->CreateChannelGroup("temp");
                        audio->PlaySound(sounds[0], temp);
                        temp->GetNumChannels();
                        temp->GetChannel(0).IsPlaying();
                        temp->Release();
                        break;
                    }
                    case 8:
                        // One turn in 90 on average, so that channels get time to pile up between
                        // the stops of a whole group.
                        if (random() % 10 == 0) group->Stop();
                        // Dropping the 32 oldest handles keeps the list short, so the draws above
                        // keep reaching channels that may still be playing.
                        if (mine.size() > 64) mine.erase(mine.begin(), mine.begin() + 32);
                        break;
                }
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        audio->Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The callers finish while blocks are still being rendered; only then is the renderer told to
    // stop, and it is joined before Release takes the system down.
    for (auto& caller : callers) caller.join();
    stop = true;
    renderer.join();
    EXPECT_LE(audio->GetChannelsPlaying(), 32);
    audio->Release();
    EXPECT_EQ(audio->GetChannelsPlaying(), 0);
}

TEST(AudioThreads, AUserSoundRendersEveryFrameOnceInOrder) {
    audiotest::OfflineAudio audio;
    std::atomic<int> calls{0};
    int next = 0;
    auto made = audio->CreateUserSound(1, kRate, [&](float* out, int frames) {
        ++calls;
        // Each frame carries its own number, which a float holds exactly as n / 32768, so
        // RampFrame can read it back.
        for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(next++ % 32768) / 32768.0f;
    });
    ASSERT_EQ(made.result, AudioResult::OK);
    auto channel = audio->PlaySound(made.sound);
    int expected = 0;
    // The sizes include some that are no multiple of a 256 frame block, and expected runs on
    // across them: a frame dropped or rendered twice between two calls would shift every later
    // number. They add up to 4387 frames, so the ramp does not wrap.
    for (int frames : {100, 1024, 3000, 7, 256}) {
        const auto out = audio.Render(frames);
        for (int i = 0; i < frames; ++i, ++expected) {
            ASSERT_EQ(audiotest::RampFrame(out[static_cast<size_t>(i) * 2]), expected % 32768);
        }
    }
    EXPECT_TRUE(channel.IsPlaying()) << "a user sound has no end";
    EXPECT_EQ(channel.SetPositionMs(0.0), AudioResult::ERR_INVALID_PARAM);
    made.sound->Release();
    const int before = calls;
    audio.Render(1024);
    EXPECT_EQ(calls, before) << "never called after its release";
    EXPECT_EQ(audio->CreateUserSound(0, kRate, [](float*, int) {}).result, AudioResult::ERR_INVALID_PARAM);
}

TEST(AudioThreads, SdlDummyDriverPlaysInRealTime) {
    // Set before Init, since SDL picks its driver when its audio starts.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    testsupport::TempDir dir;
    audiotest::WriteLevel(dir / "long.wav", 4000, 0.25f);
    engine::AudioSystem audio;
    ASSERT_EQ(audio.Init(), AudioResult::OK);
    EXPECT_EQ(audio.OutputName(), "sdl:dummy");
    EXPECT_EQ(audio.SampleRate(), kRate);
    EXPECT_EQ(audio.BlockFrames(), 256);
    float block[8];
    EXPECT_FALSE(audio.Render(block, 4)) << "a device pulls by itself";
    auto channel = audio.PlaySound(audio.CreateSound(dir / "long.wav", Sample).sound);
    // Nobody renders in this test, so the position can only move if the device's own thread pulls
    // blocks.
    EXPECT_TRUE(audiotest::WaitFor([&] { return channel.GetPositionMs() > 50.0; }, 5.0));
    audio.Release();
    // The handle outlives the system and must still give an answer.
    EXPECT_FALSE(channel.IsPlaying());
}

TEST(AudioThreads, NoDeviceFallsBackToASilentOutputThatAdvances) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    testsupport::TestApp app;  // captures the log
    testsupport::TempDir dir;
    audiotest::WriteLevel(dir / "short.wav", 100, 0.25f);
    engine::AudioSystem audio;
    ASSERT_EQ(audio.Init(), AudioResult::OK);
    EXPECT_EQ(audio.OutputName(), "silent");
    int warnings = 0;
    for (const auto& line : app.LogCapture().Lines()) {
        // rfind with position 0 matches only at the start of the line, so whatever follows the
        // prefix may vary.
        if (line.text.rfind("Audio: no output device could be opened", 0) == 0) ++warnings;
    }
    EXPECT_EQ(warnings, 1);
    auto channel = audio.PlaySound(audio.CreateSound(dir / "short.wav", Sample).sound);
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_TRUE(audiotest::WaitFor([&] { return !channel.IsPlaying(); }, 5.0))
        << "a 100 ms sound ends in time";
}

namespace {

// A device-like output (the silent one, pulling in real time) that remembers the loudest sample.
class LoudestOutput : public engine::IAudioOutput {
public:
    LoudestOutput() : m_Inner(engine::MakeSilentAudioOutput()) {}
    bool Open(int sampleRate, int blockFrames, PullFn pull) override {
        // The wrapper is handed on in place of the caller's pull function and measures each block
        // after it is filled. It holds this, so the object must live for as long as the inner
        // output pulls.
        return m_Inner->Open(sampleRate, blockFrames, [this, pull](float* out, int frames) {
            pull(out, frames);
            // The load and the store are two steps, which is enough as long as a single thread
            // pulls.
            for (int i = 0; i < frames * 2; ++i) m_Loudest = std::max(m_Loudest.load(), std::abs(out[i]));
        });
    }
    void Start() override { m_Inner->Start(); }
    void Close() override { m_Inner->Close(); }
    int SampleRate() const override { return m_Inner->SampleRate(); }
    int BlockFrames() const override { return m_Inner->BlockFrames(); }
    bool PullsByItself() const override { return true; }
    std::string Name() const override { return "loudest"; }
    float Loudest() const { return m_Loudest.load(); }

private:
    std::unique_ptr<engine::IAudioOutput> m_Inner;
    std::atomic<float> m_Loudest{0.0f};
};

}  // namespace

TEST(AudioThreads, AStreamOnADeviceIsDecodedAheadOnItsOwnThread) {
    testsupport::TempDir dir;
    audiotest::WriteSine(dir / "music.ogg", audiotest::kOgg, 440.0, 1.0, 44100, 0.5f);
    auto output = std::make_unique<LoudestOutput>();
    // Taken before the move, which leaves output empty. The system owns the object from Init on,
    // so tap is used only while audio is alive.
    LoudestOutput* tap = output.get();
    engine::AudioSystem audio;
    ASSERT_EQ(audio.Init(32, {}, std::move(output)), AudioResult::OK);
    auto channel = audio.PlaySound(audio.CreateSound(dir / "music.ogg", Stream).sound);
    // The sine is written at 0.5, and 0.45 leaves room for what encoding and conversion change.
    // The loudest sample is kept, so polling cannot miss the peak.
    EXPECT_TRUE(audiotest::WaitFor([&] { return tap->Loudest() > 0.45f; }, 5.0)) << "the music sounds";
    EXPECT_TRUE(audiotest::WaitFor([&] { return !channel.IsPlaying(); }, 5.0)) << "and plays to its end";
    // Played again from the middle: the decoder seeks on its thread and the music goes on.
    engine::PlayOptions options;
    options.positionMs = 500;
    channel = audio.PlaySound(audio.CreateSound(dir / "music.ogg", Stream).sound, nullptr, options).channel;
    // The play starts at 500, so passing 700 takes 200 ms of decoded music after the seek; a
    // position that was merely set would not do.
    EXPECT_TRUE(audiotest::WaitFor([&] { return channel.GetPositionMs() > 700.0; }, 5.0));
    audio.Release();
}
