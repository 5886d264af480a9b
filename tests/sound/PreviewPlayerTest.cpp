// Song previews: the delay on the frame clock, looping in the preview group, the latest request
// winning, missing files, and loaders that were overtaken while they opened a file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/PreviewPlayer.h"
#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioSystem;

namespace {

// Runs a preview player against an offline mix. A request first waits out its delay on the frame
// clock, which the tests step by hand; a loader then opens the file and starts it in the preview
// group. The loader works in real time, so tests step past the delay and then poll for the result
// instead of expecting it at once. The list of opened paths is shared with the loader and is
// touched under its mutex.
class SoundPreview : public ::testing::Test {
protected:
    // Opens through the system, after recording the path.
    PreviewPlayer::Opener RecordingOpener() {
        return [this](const std::filesystem::path& path) {
            {
                // The lock covers the list alone and is gone before the file is opened, so a slow
                // open never holds up Opened(). The path is noted first, which makes a failed open
                // count too.
                std::lock_guard lock(m_OpenedMutex);
                m_Opened.push_back(path.filename().string());
            }
            return mix.System().CreateSound(path, engine::SoundMode::Stream | engine::SoundMode::LoopNormal);
        };
    }
    std::vector<std::string> Opened() {
        std::lock_guard lock(m_OpenedMutex);
        return m_Opened;
    }
    // The new player is built before the old one is destroyed, so a test that makes several resets
    // the pointer in between.
    void MakePlayer(PreviewPlayer::Opener open = {}) {
        player = std::make_unique<PreviewPlayer>(mix.System(), group, app.Runtime().Loop(), std::move(open));
    }
    std::string Song(const std::string& name, double seconds = 0.3) {
        const auto path = app.Dir() / name;
        audiotest::WriteSine(path, audiotest::kWav16, 440, seconds, 44100);
        return path.string();
    }
    // The loader publishes the preview once it plays.
    bool Playing() const { return player->CurPreSound() && group->GetNumChannels() == 1; }
    // Past the delay; the loader then works in real time.
    void PastTheDelay() { app.StepFor(PreviewPlayer::kDelay_s + 0.05); }

    testsupport::TestApp app;
    audiotest::OfflineAudio mix;
    // Created from mix, which therefore has to be declared above it.
    engine::ChannelGroupPtr group = mix.System().CreateChannelGroup("previewGroup");
    std::mutex m_OpenedMutex;
    std::vector<std::string> m_Opened;
    std::unique_ptr<PreviewPlayer> player;  // last: goes first
};

}  // namespace

TEST_F(SoundPreview, StartsAfterTheDelayLoopsInThePreviewGroupAndStops) {
    MakePlayer(RecordingOpener());
    const auto song = Song("preview.wav", 0.3);
    player->PlayPreviewSound(song);
    // 0.15 s is still inside the delay; the further 0.1 s below brings the total to 0.25 s, which
    // is past it.
    app.StepFor(0.15);
    EXPECT_TRUE(Opened().empty()) << "nothing is opened during the delay";
    app.StepFor(0.1);
    ASSERT_TRUE(audiotest::WaitFor([&] { return Playing(); }));
    EXPECT_FLOAT_EQ(group->GetVolume(), PreviewPlayer::kVolume);
    EXPECT_EQ(group->GetChannel(0).GetPriority(), 0);
    EXPECT_EQ(player->CurPreSoundPath(), song);

    // 0.3 s of sound, 1 s later: still sounding from the start again.
    const auto mixed = mix.RenderSeconds(1.0);
    // A fifth of a second from the end covers 0.8 to 1.0 s. Played once, the 0.3 s file would have
    // left this stretch silent.
    EXPECT_GT(audiotest::Rms(audiotest::Tail(mixed, audiotest::kRate / 5)), 0.05);

    // Kept here because the stop clears the player's own pointer, and the sound must still be
    // there to ask whether it was released.
    const auto sound = player->CurPreSound();
    player->StopPreviewSound();
    EXPECT_EQ(group->GetNumChannels(), 0) << "stopped at once";
    EXPECT_TRUE(sound->IsReleased());
    EXPECT_EQ(player->CurPreSound(), nullptr);
    EXPECT_EQ(player->CurPreSoundPath(), "");
    mix.RenderSeconds(0.005);  // its few-millisecond fade-out
    EXPECT_EQ(audiotest::Rms(mix.RenderSeconds(0.1)), 0.0);
}

TEST_F(SoundPreview, QuickSelectionsOpenOnlyTheLastSong) {
    MakePlayer(RecordingOpener());
    const auto a = Song("a.wav");
    const auto b = Song("b.wav");
    const auto c = Song("c.wav");
    player->PlayPreviewSound(a);
    app.StepFor(0.05);
    player->PlayPreviewSound(b);
    app.StepFor(0.05);
    player->PlayPreviewSound(c);
    // Now 0.25 s have passed since a was requested, enough to open a song had nothing followed,
    // but just 0.15 s since c.
    app.StepFor(0.15);
    EXPECT_TRUE(Opened().empty()) << "each request restarts the delay";
    PastTheDelay();
    ASSERT_TRUE(audiotest::WaitFor([&] { return Playing(); }));
    // Comparing the whole list also shows that a and b were not opened late.
    EXPECT_EQ(Opened(), std::vector<std::string>{"c.wav"});
}

TEST_F(SoundPreview, AMissingPreviewStopsThePreviousOnePlaysNothingAndIsLogged) {
    MakePlayer();
    player->PlayPreviewSound(Song("a.wav"));
    PastTheDelay();
    ASSERT_TRUE(audiotest::WaitFor([&] { return Playing(); }));

    const auto missing = (app.Dir() / "gone" / "pre.ogg").string();
    player->PlayPreviewSound(missing);
    EXPECT_EQ(group->GetNumChannels(), 0) << "the old preview stops in the same frame";
    // The stop came with the request, but the search for the file waits for the delay like any
    // other, so the log line can't be expected earlier.
    PastTheDelay();
    ASSERT_TRUE(
        audiotest::WaitFor([&] { return app.LogCapture().Contains("Preview file not found: " + missing); }));
    EXPECT_EQ(group->GetNumChannels(), 0);
    EXPECT_EQ(player->CurPreSound(), nullptr);
}

TEST_F(SoundPreview, FilesThatAreNoSoundPlayNothingAndAreLogged) {
    MakePlayer();
    const auto path = app.Dir() / "pre.ogg";
    // The file exists, so it gets past the search and fails when opened, which is logged with
    // another message than a missing file.
    testsupport::WriteFile(path, "not a sound at all");
    player->PlayPreviewSound(path.string());
    PastTheDelay();
    ASSERT_TRUE(audiotest::WaitFor([&] {
        return app.LogCapture().Contains(engine::LogType::Warning,
                                         "Preview file cannot be opened (ERR_FORMAT): " + path.string());
    }));
    EXPECT_EQ(group->GetNumChannels(), 0);
}

TEST_F(SoundPreview, ALoaderOvertakenWhileOpeningNeverPlaysAndReleasesItsSound) {
    struct Case {
        const char* what;
        std::function<void(PreviewPlayer&, const std::string& missing)> overtake;
    };
    const Case cases[] = {
        {"a stop", [](PreviewPlayer& p, const std::string&) { p.StopPreviewSound(); }},
        {"a newer request",
         [](PreviewPlayer& p, const std::string& missing) { p.PlayPreviewSound(missing); }},
    };
    const auto song = Song("slow.wav");
    // The newer request names a file that does not exist, so a channel in the group could come
    // from the overtaken loader alone.
    const auto missing = (app.Dir() / "missing.wav").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Slow storage: the open waits until the test lets it go.
        std::mutex m;
        std::condition_variable cv;
        bool entered = false;
        bool release = false;
        engine::SoundPtr made;
        // The sound is made before the wait, so the loader already holds one when it is overtaken
        // and has something to release. The lambda captures this round's locals by reference.
        MakePlayer([&](const std::filesystem::path& path) {
            auto result =
                mix.System().CreateSound(path, engine::SoundMode::Stream | engine::SoundMode::LoopNormal);
            std::unique_lock lock(m);
            made = result.sound;
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            return result;
        });
        player->PlayPreviewSound(song);
        PastTheDelay();
        {
            std::unique_lock lock(m);
            // Overtaking has to wait until the loader is inside the opener; earlier, it would
            // merely cancel a request still in its delay.
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return entered; }));
        }
        c.overtake(*player, missing);
        {
            // Set under the mutex the loader waits with, so the change can't slip in between its
            // check and its sleep.
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        // The release is the sign that the loader has noticed it was overtaken; checking the group
        // before that would prove nothing.
        ASSERT_TRUE(audiotest::WaitFor([&] {
            std::lock_guard lock(m);
            return made && made->IsReleased();
        }));
        EXPECT_EQ(group->GetNumChannels(), 0);
        EXPECT_EQ(player->CurPreSound(), nullptr);
        // The opener refers to this round's mutex, condition and flags, so the player has to go
        // before they do.
        player.reset();
    }
}

TEST_F(SoundPreview, PathsWithoutAFileNameChangeNothing) {
    MakePlayer();
    const auto song = Song("a.wav");
    player->PlayPreviewSound(song);
    PastTheDelay();
    ASSERT_TRUE(audiotest::WaitFor([&] { return Playing(); }));
    // A trailing slash leaves the file name empty, just as the empty string does. A real request
    // would have stopped the song at once, so no step is needed before checking that it still
    // plays.
    player->PlayPreviewSound((app.Dir() / "folder/").string());
    player->PlayPreviewSound("");
    EXPECT_TRUE(Playing());
    EXPECT_EQ(player->CurPreSoundPath(), song);
}

TEST_F(SoundPreview, TheFileNameMatchesWhateverItsCase) {
    MakePlayer();
    // Written with capitals and requested in lower case: on a case-sensitive file system an exact
    // lookup would miss it.
    Song("Preview.WAV");
    player->PlayPreviewSound((app.Dir() / "preview.wav").string());
    PastTheDelay();
    EXPECT_TRUE(audiotest::WaitFor([&] { return Playing(); }));
}

TEST_F(SoundPreview, AfterDisposeNothingOpensOrPlays) {
    MakePlayer(RecordingOpener());
    player->PlayPreviewSound(Song("a.wav"));
    // Falls inside the delay, so the first request is still pending and has to be dropped; the
    // second arrives after the disposal.
    player->Dispose();
    PastTheDelay();
    player->PlayPreviewSound(Song("b.wav"));
    PastTheDelay();
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(group->GetNumChannels(), 0);
}
