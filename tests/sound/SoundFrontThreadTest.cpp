// The sound front called from other threads, as a desktop MIDI thread plays drums and piano keys
// while the main thread runs its frames and the audio thread mixes. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "SoundFrontFixture.h"

using fronttest::FrontApp;
using Kessaro::EChannel;

TEST(SoundFrontThreads, ADrumHitFromAnotherThreadSoundsInTheNextBlock) {
    FrontApp app;
    auto& front = app.Start();
    constexpr int kHits = 40;
    std::atomic<int> played{0};
    std::atomic<int> heard{0};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The first block that begins after a hit returned starts with it.
    std::thread audio([&] {
        std::vector<float> block(audiotest::kBlock * 2);
        while (!stop) {
            const int before = played.load();
            front.System().Render(block.data(), audiotest::kBlock);
            ++blocks;
            if (before > heard) {
                EXPECT_FLOAT_EQ(block[0], fronttest::kDrumLevel) << "hit " << before;
                heard = before;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::thread midi([&] {
        for (int i = 1; i <= kHits; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            front.PlayDrumPad(-1, EChannel::Snare, false);
            played = i;
            audiotest::WaitFor([&] { return heard >= i; }, 5.0);
            front.NoteGroup()->Stop();
            // A stop fades over a few ms of output: the next hit waits until that has been mixed,
            // so its first block holds it alone.
            const int stoppedAt = blocks.load();
            audiotest::WaitFor([&] { return blocks.load() >= stoppedAt + 2; }, 5.0);
        }
    });
    // Meanwhile the frames run the fade pass, which drops the stopped voices.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (heard < kHits && std::chrono::steady_clock::now() < until) {
        app.Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    midi.join();
    stop = true;
    audio.join();
    EXPECT_EQ(heard, kHits);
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
