// The live-note player on the General MIDI SoundFont: notes sound through the mixer, note-offs and
// stops silence them, the output's block size changes nothing, and a missing bank is silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "sound/MidiPlayer.h"
#include "support/AudioFixtures.h"
#include "support/TestApp.h"

// FluidSynth loads a SoundFont's samples on OpenMP threads; the OpenMP runtime is not built for the
// thread checker, which then sees its thread pool's allocations without their synchronisation.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libgomp.so.1\n"; }

namespace {

using audiotest::kRate;
constexpr int kPiano = 0;  // MIDI channel 1: the General MIDI piano

class MidiPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_regular_file(MidiPlayer::kDefaultBank)) {
            GTEST_SKIP() << "no SoundFont at " << MidiPlayer::kDefaultBank << " (timgm6mb-soundfont)";
        }
    }
    testsupport::TestApp app;
    audiotest::OfflineAudio mix;
};

double RmsOf(const std::vector<float>& stereo, double fromSeconds, double toSeconds) {
    const auto from = static_cast<std::ptrdiff_t>(fromSeconds * kRate) * 2;
    const auto to = static_cast<std::ptrdiff_t>(toSeconds * kRate) * 2;
    return audiotest::Rms(std::vector<float>(stereo.begin() + from, stereo.begin() + to));
}

}  // namespace

TEST_F(MidiPlayerTest, ANoteSoundsUntilItsNoteOffReleasesIt) {
    // The same note twice, each in a mix of its own: held for 2 s, or released after 0.5 s.
    const auto run = [](bool noteOff) {
        audiotest::OfflineAudio own;
        MidiPlayer player(own.System());
        EXPECT_TRUE(player.HasBank());
        player.Play();
        player.NoteOn(kPiano, 60, 100);
        auto out = own.RenderSeconds(0.5);
        if (noteOff) player.NoteOff(kPiano, 60);
        const auto rest = own.RenderSeconds(1.5);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    const auto held = run(false);
    const auto released = run(true);
    EXPECT_GT(RmsOf(held, 0.1, 0.5), 0.01);
    EXPECT_EQ(RmsOf(released, 0.1, 0.5), RmsOf(held, 0.1, 0.5));
    const double heldLate = RmsOf(held, 1.7, 2.0);
    EXPECT_GT(heldLate, 0.0005) << "a held piano note still sounds after 2 s";
    EXPECT_LT(RmsOf(released, 1.7, 2.0), heldLate * 0.02) << "the released one has died away";
}

TEST_F(MidiPlayerTest, NothingSoundsBeforePlayAndAStopCutsEveryNoteAtOnce) {
    MidiPlayer player(mix.System());
    player.NoteOn(kPiano, 60, 100);
    EXPECT_EQ(audiotest::Rms(mix.RenderSeconds(0.2)), 0.0) << "the output is not started";
    player.Play();
    EXPECT_GT(audiotest::Rms(mix.RenderSeconds(0.2)), 0.01);
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    mix.RenderSeconds(0.005);  // the output's few-millisecond fade-out
    EXPECT_EQ(audiotest::Rms(mix.RenderSeconds(0.1)), 0.0);
    player.Play();
    // A ringing piano note is about 0.03; what is left is the reverb's last breath.
    EXPECT_LT(audiotest::Rms(mix.RenderSeconds(0.2)), 1e-4)
        << "no note survives a stop, not even its release";
    player.NoteOn(kPiano, 67, 100);
    EXPECT_GT(audiotest::Rms(mix.RenderSeconds(0.2)), 0.01);
}

TEST_F(MidiPlayerTest, EveryRenderedSampleIsUsedOnceWhateverTheOutputBlocks) {
    MidiPlayer reference(mix.System());
    MidiPlayer chopped(mix.System());
    for (MidiPlayer* p : {&reference, &chopped}) {
        p->NoteOn(kPiano, 64, 110);
        p->NoteOn(9, 38, 120);  // a snare on the drum channel
    }
    constexpr int kSamples = MidiPlayer::bufferSize * MidiPlayer::channel * 6;
    std::vector<float> expected(kSamples);
    for (int at = 0; at < kSamples; at += MidiPlayer::bufferSize * MidiPlayer::channel) {
        reference.OnAudioRead(expected.data() + at, MidiPlayer::bufferSize * MidiPlayer::channel);
    }
    std::vector<float> got(kSamples);
    const int sizes[] = {200, 2048, 6000, 14, 1, 2047};  // smaller, equal, larger, odd
    int at = 0;
    for (int i = 0; at < kSamples; ++i) {
        const int n = std::min(sizes[i % 6], kSamples - at);
        chopped.OnAudioRead(got.data() + at, n);
        at += n;
    }
    EXPECT_GT(audiotest::Rms(expected), 0.01);
    EXPECT_EQ(got, expected);
}

TEST_F(MidiPlayerTest, WithoutASoundFontItLogsAnErrorAndStaysSilent) {
    const auto missing = app.Dir() / "none.sf2";
    const auto notABank = app.Dir() / "bank.sf2";
    testsupport::WriteFile(notABank, "RIFF....not a SoundFont");
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {missing, "MidiPlayer: no SoundFont at " + missing.string()},
        {notABank, "MidiPlayer: not a SoundFont: " + notABank.string()},
    };
    for (const auto& [bank, error] : cases) {
        SCOPED_TRACE(error);
        MidiPlayer player(mix.System(), bank);
        EXPECT_FALSE(player.HasBank());
        EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Error, error));
        player.Play();
        player.NoteOn(kPiano, 60, 127);
        EXPECT_EQ(audiotest::Rms(mix.RenderSeconds(0.3)), 0.0);
        player.NoteOff(kPiano, 60);
        player.Stop();
    }
}
