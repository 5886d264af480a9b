// The song's sounds and its music: which chart files load, where the music starts against the play
// clock, and how pause, seek, speed and offset changes keep it there (checked on a ramp whose
// rendered samples name the frame being heard).
#include <gtest/gtest.h>

#include "SoundFrontFixture.h"

using audiotest::RampFrame;
using fronttest::FrontApp;
using Kessaro::EChannel;
namespace fs = std::filesystem;

namespace {

// Plays a chart's music against a clock the test sets and checks where it is heard. The fixture
// loads a ten-second ramp and a six-second sine, both as music; the position tests compare
// GetBgmPostion with the ramp frame at the start of the next rendered block. The position expected
// is the clock minus the chip's time, plus the offset, plus the lead times the speed. The output
// is offline, so the music moves on only when a test renders, and never because the clock was
// changed.
constexpr int kMusic = 1;
constexpr int kSine = 2;

// The ramp frame heard when the music is at `ms`.
int FrameAt(double ms) { return static_cast<int>(ms * audiotest::kRate / 1000.0) % 32768; }

// Heard renders a block to learn the frame, which moves playing music on by kBlock frames. An
// exact position therefore has to be read before Heard is called.
struct SoundFrontMusic : ::testing::Test {
    void SetUp() override {
        audiotest::WriteRamp(song.Path() / "bgm.wav", 10 * audiotest::kRate);
        audiotest::WriteSine(song.Path() / "sine.wav", audiotest::kWav16, 440.0, 6.0);
        sounds.entries = {{kMusic, "bgm.wav", true, false}, {kSine, "sine.wav", true, false}};
        app.Start().LoadSound(sounds, song.Path().string());
        ASSERT_EQ(app->SongSoundCount(), 2u);
    }
    // The frame heard at the start of the next block.
    int Heard() { return RampFrame(app.Render(audiotest::kBlock)[0]); }

    testsupport::TempDir song;
    fronttest::FakeSongSounds sounds;
    // Declared before app and so destroyed after it: the front may keep this clock's address until
    // it goes.
    fronttest::FakeRunClock clock;
    FrontApp app;
};

}  // namespace

TEST_F(SoundFrontMusic, StartsAtThePositionThePlayClockAsksFor) {
    struct Case {
        double noteOn, clock;
        int offset, lead;
        double position;  // -1: nothing starts
        const char* why;
    };
    // The first case gives 1000 - 1000 + 30 + 170 = 200. In the third, 950 - 1000 + 30 = -20 is
    // raised to 0 before the lead is added, giving 170. The last reaches 9900 + 170 = 10070, past
    // the 10000 ms of the file.
    const Case cases[] = {
        {1000, 1000, 30, 170, 200, "reached on time: offset and lead"},
        {1000, 1500, 30, 170, 700, "a run started in the middle of the song"},
        {1000, 950, 30, 170, 170, "the part before the lead is not allowed below 0"},
        {1000, 1000.7, 0, 0, 0, "the start is truncated to whole milliseconds"},
        {0, 10000, 0, 0, -1, "a start at the end of the file starts nothing"},
        {0, 9900, 0, 170, -1, "nor one that the lead takes past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Removes the music group of the case before, so a group found below was made by this
        // case.
        app->StopAllMusic();
        app.Render(audiotest::kBlock);  // the last case's music fades out
        app->SetMidiInOffset(c.lead);
        app->PlayBGM(EChannel::BGM, kMusic, c.noteOn, c.clock, c.offset);
        if (c.position < 0) {
            EXPECT_FALSE(app->MusicGroup());
            continue;
        }
        ASSERT_TRUE(app->MusicGroup());
        EXPECT_DOUBLE_EQ(app->GetBgmPostion(), c.position);
        EXPECT_EQ(app->MusicGroup()->GetChannel(0).GetPriority(), 0) << "music gives way last";
        EXPECT_EQ(Heard(), FrameAt(c.position));
    }
}

TEST_F(SoundFrontMusic, PauseSeekAndOffsetChangesFollowThePlayClock) {
    app->SetMusicClock(&clock);
    app->SetMidiInOffset(170);
    clock.now = 1000;
    app->PlayBGM(EChannel::BGM, kMusic, 1000, clock.now, 30);
    EXPECT_EQ(Heard(), FrameAt(200));
    // The music plays on for 500 ms while the clock stays at 1000, so the two have drifted apart
    // before the pause.
    app.RenderMs(500);

    // Paused, the music neither sounds nor moves, however long the pause.
    app->PauseBGM();
    const double pausedAt = app->GetBgmPostion();
    EXPECT_EQ(audiotest::Rms(app.RenderMs(1000)), 0.0);
    EXPECT_DOUBLE_EQ(app->GetBgmPostion(), pausedAt);

    struct Step {
        std::function<void()> act;
        double position;
        const char* why;
    };
    // The steps build on each other: 1800 - 1000 + 30 + 170 = 1000, then the offset falls to -20,
    // then the lead to 100, and at last 2400 - 1000 - 20 + 100 = 1480. Heard moves the music a
    // block after each step, so an exact match shows that the position is worked out anew from the
    // clock, not shifted from where it was.
    const Step steps[] = {
        {[&] {
             clock.now = 1800;
             app->PlayBGM();
         },
         1000, "resumed where the clock is"},
        {[&] { app->AddBgmOffset(-50); }, 950, "the offset moves the music"},
        {[&] { app->SetMidiInOffset(100); }, 880, "and so does the lead"},
        {[&] {
             clock.now = 2400;
             app->AlignBgmTime();
         },
         1480, "an alignment on its own"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        s.act();
        EXPECT_DOUBLE_EQ(app->GetBgmPostion(), s.position);
        EXPECT_EQ(Heard(), FrameAt(s.position));
    }

    // A target before the music's start leaves it where it is; so does the end of the run.
    const double here = app->GetBgmPostion();
    // The target is now 500 - 1000 - 20 = -520, or -420 with the lead, which is before the file
    // begins.
    clock.now = 500;
    app->AlignBgmTime();
    EXPECT_DOUBLE_EQ(app->GetBgmPostion(), here);
    // Without a clock there is nothing to align to, so the new offset leaves the playing music
    // alone.
    app->SetMusicClock(nullptr);
    app->AddBgmOffset(500);
    EXPECT_DOUBLE_EQ(app->GetBgmPostion(), here);
}

TEST_F(SoundFrontMusic, SpeedIsClampedAndKeepsTheKeyWhileTheMusicRunsFaster) {
    app->PlayBGM(EChannel::BGM, kMusic, 0, 0, 0);
    struct Case {
        float asked, speed, pitchShift;
    };
    // The speed is held between 0.5 and 2, and the shift is the inverse of the held speed, not of
    // the one asked for: 3 becomes 2 with shift 0.5, and 1.25 gives 1 / 1.25 = 0.8.
    for (const auto& c : {Case{3, 2, 0.5f}, Case{0.2f, 0.5f, 2}, Case{1.25f, 1.25f, 0.8f}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.asked);
        app->SetPitch(c.asked);
        EXPECT_FLOAT_EQ(app->MusicSpeed(), c.speed);
        EXPECT_FLOAT_EQ(app->MusicGroup()->GetPitch(), c.speed);
        EXPECT_FLOAT_EQ(app->PitchShift()->GetParameterFloat(engine::PitchShiftParam::Pitch), c.pitchShift);
    }

    app->StopAllMusic();
    app->SetMusicClock(&clock);
    app->SetMidiInOffset(170);
    clock.now = 1000;
    app->PlayBGM(EChannel::BGM, kSine, 1000, clock.now, 30);
    app->SetPitch(2);
    // The lead is real time: at speed 2 it is twice as much music.
    EXPECT_DOUBLE_EQ(app->GetBgmPostion(), 30 + 2 * 170);
    EXPECT_EQ(app->MusicGroup()->GetNumDSPs(), 1);
    const auto second = app.RenderMs(1000);
    // One second of output at speed 2 is 2000 ms of music, counted on from 370; the clock stands
    // still and does not pull it back.
    EXPECT_NEAR(app->GetBgmPostion(), 370 + 2000, 40);
    const std::vector<float> tail(second.begin() + static_cast<std::ptrdiff_t>(second.size() / 2),
                                  second.end());
    // Played twice as fast without the shift, the sine would be heard near 880 Hz. Only the second
    // half is measured, which leaves the first half second out of the result.
    EXPECT_NEAR(audiotest::ZeroCrossingHz(audiotest::Left(tail), audiotest::kRate), 440.0, 440.0 * 0.03);

    // A music start at speed 2 gets the speed, the pitch shift and the same lead.
    app->StopAllMusic();
    app->PlayBGM(EChannel::BGM, kMusic, 1000, clock.now, 30);
    EXPECT_FLOAT_EQ(app->MusicGroup()->GetPitch(), 2.0f);
    EXPECT_EQ(app->MusicGroup()->GetNumDSPs(), 1);
    EXPECT_DOUBLE_EQ(app->GetBgmPostion(), 30 + 2 * 170);
}

TEST_F(SoundFrontMusic, VolumeMuteAndStop) {
    struct Case {
        float t, volume;
    };
    app->PlayBGM(EChannel::BGM, kMusic, 0, 0, 0);
    // The value is held between 0 and 1 and then halved: 0.6 gives 0.3, while 1.4 counts as 1 and
    // gives 0.5.
    for (const auto& c : {Case{0.6f, 0.3f}, Case{1.4f, 0.5f}, Case{-1, 0}, Case{1, 0.5f}}) {
        SCOPED_TRACE(c.t);
        app->SetBgmVolume(c.t);
        EXPECT_FLOAT_EQ(app->BgmVolume(), c.volume);
        EXPECT_FLOAT_EQ(app->MusicGroup()->GetVolume(), c.volume);
    }
    app->SetBgmVolume(0.6f);
    app->StopAllMusic();
    app->PlayBGM(EChannel::BGM, kMusic, 0, 0, 0);
    EXPECT_FLOAT_EQ(app->MusicGroup()->GetVolume(), 0.3f) << "a music group made later starts at it";

    app->SetBgmMute(true);
    const double before = app->GetBgmPostion();
    EXPECT_EQ(audiotest::Rms(app.RenderMs(100)), 0.0);
    EXPECT_GT(app->GetBgmPostion(), before) << "muted music moves on";
    app->SetBgmMute(false);
    EXPECT_GT(audiotest::Rms(app.RenderMs(100)), 0.0);

    // A drum voice lies outside the music group, so it shows that the stop reaches further than
    // the music.
    app->PlayDrumPad(-1, EChannel::Snare, false);
    app->StopAllMusic();
    EXPECT_FALSE(app->MusicGroup());
    EXPECT_EQ(app->GetBgmPostion(), 0.0);
    EXPECT_EQ(app->System().GetChannelsPlaying(), 0) << "the drum voice is cut too";
    // The channels are already silent; the frame lets the fade pass drop the ended voices from the
    // front's list.
    app.Step(0.01);
    EXPECT_TRUE(app->Voices().empty());
    EXPECT_TRUE(app->NoteGroup()) << "the voice groups stay";
}

TEST_F(SoundFrontMusic, LoadSoundKeepsThePlayableFilesOfTheChartOnly) {
    testsupport::TempDir dir;
    const auto folder = dir.Path() / "song";
    // "noext" and "neither.wav" hold good sound, so they can only be refused for the missing
    // extension and for having neither flag set.
    for (const char* name : {"Bgm.OGG", "snare.flac", "Sub/Kick.wav", "noext", "neither.wav"}) {
        audiotest::WriteLevel(folder / name, 50, 0.25f);
    }
    // This file is playable too, so entry 5 fails because of where it lies and not because it is
    // absent.
    audiotest::WriteLevel(dir.Path() / "outside.wav", 50, 0.25f);
    testsupport::WriteFile(folder / "broken.wav", "no sound here");
    testsupport::WriteFile(folder / "bad1.mp3", "no music here");
    fs::create_directories(folder / "bad2.ogg");  // a folder, not a file
    fronttest::FakeSongSounds chart;
    chart.entries = {
        {1, "Bgm.OGG", true, false},        // the extension is compared in lower case
        {2, "snare.flac", false, true},     // not a kind the chart may name
        {3, "sub\\KICK.wav", false, true},  // separators and letter case as a Windows chart writes them
        {4, "missing.wav", false, true},   {5, "../outside.wav", false, true}, {6, "noext", false, true},
        {7, "neither.wav", false, false},  {8, "broken.wav", false, true},     {9, "bad1.mp3", true, false},
        {10, "bad2.ogg", true, false},
    };
    // Held across the load, so the old sound can still be asked about once the front has replaced
    // it.
    const auto previous = app->SongSound(kMusic);
    app->LoadSound(chart, folder.string());
    EXPECT_TRUE(previous->IsReleased()) << "the previous song's sounds go";

    EXPECT_EQ(app->SongSoundCount(), 2u);
    ASSERT_TRUE(app->SongSound(1));
    // Sounds flagged as music are streamed; the drum sound below is not.
    EXPECT_TRUE(app->SongSound(1)->IsStream());
    ASSERT_TRUE(app->SongSound(3));
    EXPECT_FALSE(app->SongSound(3)->IsStream());
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "Song sound not found"));
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "outside the song's folder"));
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "broken.wav"));

    // One dialog after loading, for the last music file that failed, with its own result.
    const auto& dialogs = app.services.screens.dialogs;
    // Entries 9 and 10 both fail as music, yet only 10 is shown and 9 is left to the log. The
    // broken drum sound 8 is logged without a dialog.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "加载 BGM 发生错误");
    EXPECT_EQ(dialogs[0].des, "错误 ERR_FILE_BAD \n文件名 bad2.ogg");
    EXPECT_EQ(dialogs[0].type, MessageBoxType::Done);
    EXPECT_EQ(dialogs[0].fontSize, 30);
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "bad1.mp3 (ERR_FORMAT)"));

    app->HandleMusicByExit();
    EXPECT_EQ(app->SongSoundCount(), 0u);
}

TEST_F(SoundFrontMusic, EveryMusicChipOfARunSharesItsGroup) {
    app->SetMusicClock(&clock);
    app->SetMidiInOffset(170);
    clock.now = 1000;
    app->PlayBGM(EChannel::BGM, kMusic, 1000, clock.now, 30);
    clock.now = 3000;
    // The second chip joins the group late: 3000 - 2500 + 30 + 170 = 700.
    app->PlayBGM(EChannel::BGM, kSine, 2500, clock.now, 30);
    const auto group = app->MusicGroup();
    ASSERT_EQ(group->GetNumChannels(), 2);
    EXPECT_DOUBLE_EQ(group->GetChannel(1).GetPositionMs(), 700);

    app->PauseBGM();
    EXPECT_EQ(audiotest::Rms(app.RenderMs(50)), 0.0) << "a pause reaches both";
    // Changed during the pause, the speed raises the lead to 1.5 * 170 = 255 by the time the music
    // resumes.
    app->SetPitch(1.5f);
    clock.now = 3100;
    app->PlayBGM();
    // Each realigned by its own chip's time.
    EXPECT_DOUBLE_EQ(group->GetChannel(0).GetPositionMs(), 3100 - 1000 + 30 + 1.5 * 170);
    EXPECT_DOUBLE_EQ(group->GetChannel(1).GetPositionMs(), 3100 - 2500 + 30 + 1.5 * 170);
    app->StopAllMusic();
    EXPECT_EQ(app->System().GetChannelsPlaying(), 0);
}
