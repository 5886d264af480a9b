// The sound front called from other threads, as a desktop MIDI thread plays drums and piano keys
// while the main thread runs its frames and the audio thread mixes. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "SoundFrontFixture.h"

using fronttest::FrontApp;
using Kessaro::EChannel;

TEST(SoundFrontThreads, ADrumHitFromAnotherThreadSoundsInTheNextBlock) {
    FrontApp app;
    auto& front = app.Start();
    constexpr int kHits = 40;
    std::atomic<int> checked{0};
    std::atomic<bool> stop{false};
    // Blocks begun and blocks mixed, and what each mixed block begins with: a thread that is held up
    // after a hit returned looks at the blocks mixed meanwhile, not only at those mixed after it.
    std::atomic<int> begun{0};
    std::atomic<int> blocks{0};
    struct Mixed {
        float first = 0;
        bool loud = false;
    };
    std::mutex mixedLock;
    std::vector<Mixed> mixed;
    std::thread audio([&] {
        std::vector<float> block(audiotest::kBlock * 2);
        while (!stop) {
            ++begun;
            front.System().Render(block.data(), audiotest::kBlock);
            const bool loud = std::any_of(block.begin(), block.end(), [](float v) { return v != 0.0f; });
            {
                std::lock_guard lock(mixedLock);
                mixed.push_back({block[0], loud});
            }
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::thread midi([&] {
        for (int i = 1; i <= kHits; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            // Blocks begun before the call cannot start with the hit; the first begun after it
            // returned must hold it. The first block with sound between the two starts with it.
            const int from = begun.load();
            front.PlayDrumPad(-1, EChannel::Snare, false);
            const int by = begun.load();
            EXPECT_TRUE(audiotest::WaitFor([&] { return blocks.load() > by; }, 5.0)) << "hit " << i;
            {
                std::lock_guard lock(mixedLock);
                const auto last = mixed.begin() + std::min<std::ptrdiff_t>(by + 1, std::ssize(mixed));
                const auto begin = mixed.begin() + std::min<std::ptrdiff_t>(from, last - mixed.begin());
                const auto heard = std::find_if(begin, last, [](const Mixed& m) { return m.loud; });
                if (heard == last) {
                    ADD_FAILURE() << "hit " << i << " is silent in the first block begun after it";
                } else {
                    EXPECT_FLOAT_EQ(heard->first, fronttest::kDrumLevel) << "hit " << i;
                }
            }
            checked = i;
            front.NoteGroup()->Stop();
            // A stop fades over a few ms of output: the next hit waits until that has been mixed,
            // so the blocks before it are silent.
            const int stoppedAt = blocks.load();
            audiotest::WaitFor([&] { return blocks.load() >= stoppedAt + 2; }, 5.0);
        }
    });
    // Meanwhile the frames run the fade pass, which drops the stopped voices.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (checked < kHits && std::chrono::steady_clock::now() < until) {
        app.Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    midi.join();
    stop = true;
    audio.join();
    EXPECT_EQ(checked, kHits);
    app.Step(0.01);
    EXPECT_TRUE(front.Voices().empty());
}

TEST(SoundFrontThreads, HitsKeysAndMusicControlsFromSeveralThreadsAtOnce) {
    FrontApp app;
    fronttest::WritePianoKeys(app.DataFolder());
    testsupport::TempDir song;
    audiotest::WriteRamp(song.Path() / "bgm.wav", 3 * audiotest::kRate);
    fronttest::FakeSongSounds chart;
    chart.entries = {{1, "bgm.wav", true, false}};
    fronttest::FakeRunClock clock;
    auto& front = app.Start();
    front.LoadSound(chart, song.Path().string());
    front.LoadPianoKey();
    front.SetMusicClock(&clock);
    front.PlayBGM(EChannel::BGM, 1, 0, 0, 0);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> block(audiotest::kBlock * 2);
        while (!stop) {
            front.System().Render(block.data(), audiotest::kBlock);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::vector<std::thread> players;
    for (int t = 0; t < 3; ++t) {
        players.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            const EChannel pads[] = {EChannel::Snare, EChannel::BassDrum, EChannel::HiHatClose,
                                     EChannel::Cymbal};
            for (int i = 0; i < 400; ++i) {
                switch (random() % 6) {
                    case 0:
                    case 1:
                        front.PlayDrumPad(static_cast<int>(random() % 3) - 1, pads[random() % 4], false);
                        break;
                    case 2:
                        front.PlayNoteOn(21 + static_cast<int>(random() % 88));
                        break;
                    case 3:
                        front.PlayNoteOff(21 + static_cast<int>(random() % 88));
                        break;
                    case 4:
                        front.PlaySoundEffect(random() % 2 ? "Click" : "Msg");
                        break;
                    case 5:
                        front.SetEffcetVolume(static_cast<float>(random() % 150) / 100.0f);
                        break;
                }
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // The main thread's own work: frames with their fade pass, and the play run's music controls.
    std::mt19937 random(99);
    for (int frame = 0; frame < 300; ++frame) {
        clock.now = frame * 10.0;
        switch (frame % 5) {
            case 0:
                front.SetPitch(0.5f + static_cast<float>(random() % 150) / 100.0f);
                break;
            case 1:
                front.PauseBGM();
                break;
            case 2:
                front.PlayBGM();
                break;
            case 3:
                front.AddBgmOffset(static_cast<int>(random() % 11) - 5);
                break;
            case 4:
                front.GetBgmPostion();
                break;
        }
        app.Step(0.01);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (auto& p : players) p.join();
    stop = true;
    audio.join();
    EXPECT_LE(front.System().GetChannelsPlaying(), 32);
    front.StopAllMusic();
    app.Step(0.01);
    EXPECT_TRUE(front.Voices().empty());
    FmodMusicManager::Dispose();
    EXPECT_EQ(front.System().GetChannelsPlaying(), 0);
}
