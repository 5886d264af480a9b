// The short voices: which sample a pad hit, a click or an interface sound plays, the hold and fade
// of every voice, piano keys and their release, the drum volume and the 32 shared channels.
#include <gtest/gtest.h>

#include "SoundFrontFixture.h"
#include "charts/CChip.h"

using fronttest::FrontApp;
using Kessaro::EChannel;
using Voice = FmodMusicManager::FadeOutState;
using Kind = FmodMusicManager::EVoiceKind;

namespace {

// Drives the short voices of a started app and judges them in two ways: by the level of the first
// rendered sample, which tells which sound plays, and by the list Voices() returns. Render moves
// the mix on, while Step moves the frame clock that hold and fade run on, so a test can age a
// voice without its sample running out. Tests that look at voice lists or single samples call
// Settle first, so that earlier sounds don't count.
constexpr float kSongLevel = 0.125f;

// A frame or two of silence first: the first frame of a runtime has no duration.
void Settle(FrontApp& app) {
    app->StopAllMusic();
    app.Render(audiotest::kBlock);  // the stopped voices fade out
    // Two steps, because the first may be a runtime's frame without duration; the second then
    // surely has its 0.01 s.
    app.Step(0.01);
    app.Step(0.01);
}

// Sets nothing but the number, which is what tells the click cases below apart.
Kessaro::CChip ClickChip(int number) {
    Kessaro::CChip chip(EChannel::Click);
    chip.Number = number;
    return chip;
}

}  // namespace

TEST(SoundFrontVoices, APadHitPlaysTheChartsSampleElseTheBuiltInOne) {
    FrontApp app;
    testsupport::TempDir song;
    // 0.125 * 32768 = 4096 is whole, so the level survives PCM16 exactly. It must differ from
    // fronttest::kDrumLevel, or a case could not tell the two samples apart.
    audiotest::WriteLevel(song.Path() / "snare.wav", 1000, kSongLevel);
    // The file exists but can't be decoded, so number 8 is known to the chart and yet has no
    // sound.
    testsupport::WriteFile(song.Path() / "broken.wav", "not a sample");
    fronttest::FakeSongSounds chart;
    chart.entries = {{7, "snare.wav", false, true}, {8, "broken.wav", false, true}};
    app.Start().LoadSound(chart, song.Path().string());

    struct Case {
        int wav;
        EChannel channel;
        bool forceDefault;
        float heard;  // 0: nothing plays
        const char* why;
    };
    const Case cases[] = {
        {7, EChannel::Snare, false, kSongLevel, "a hit on a chip whose sample loaded"},
        {-1, EChannel::Snare, false, fronttest::kDrumLevel, "a hit on no chip"},
        {8, EChannel::Snare, false, fronttest::kDrumLevel, "a chip whose sample failed to load"},
        {8, EChannel::LeftBassDrum, false, 0, "a channel without a built-in sample"},
        {7, EChannel::Snare, true, fronttest::kDrumLevel, "forced to the built-in sample"},
        {7, EChannel::LeftBassDrum, true, kSongLevel, "forced, but there is no built-in one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Settle(app);
        app->PlayDrumPad(c.wav, c.channel, c.forceDefault);
        // The files hold one level throughout, so the first left sample is enough to name the
        // sound.
        EXPECT_FLOAT_EQ(app.Render(audiotest::kBlock)[0], c.heard);
        const auto voices = app->Voices();
        // Asserted, since voices[0] is read below; a silent case must leave no voice behind
        // either.
        ASSERT_EQ(voices.size(), c.heard > 0 ? 1u : 0u);
        if (voices.empty()) continue;
        EXPECT_EQ(voices[0].Note, Kessaro::ToInt(c.channel));
        EXPECT_EQ(voices[0].Kind, Kind::Drum);
        // No Step has run since the hit, so the whole hold of 4 s is still left.
        EXPECT_DOUBLE_EQ(voices[0].LifeTime, 4.0);
    }
}

TEST(SoundFrontVoices, AVoiceHoldsFourSecondsThenFadesOutInHalfASecond) {
    FrontApp app;
    app.Start();
    Settle(app);
    app->PlayDrumPad(-1, EChannel::Snare, false);  // the offline mix is not rendered: it rings on
    // A copy of the channel, so that it can still be asked for its volume and state once the voice
    // has left the list.
    const auto channel = app->Voices().at(0).channel;
    int fadeFrom = -1;
    int droppedAt = -1;
    std::vector<float> volumes;
    // 300 frames are 6 s, well past the expected 4.5 s, so a voice that never ends fails the test
    // instead of hanging it.
    for (int frame = 1; frame <= 300 && droppedAt < 0; ++frame) {
        app.Step(0.02);  // 50 frames a second
        if (app->Voices().empty()) {
            droppedAt = frame;
            break;
        }
        volumes.push_back(channel.GetVolume());
        if (fadeFrom < 0 && volumes.back() < 1.0f) fadeFrom = frame;
    }
    EXPECT_NEAR(fadeFrom, 200, 1) << "4 s at full volume";
    EXPECT_NEAR(droppedAt - fadeFrom, 25, 1) << "0.04 a frame: 25 frames to silence";
    // Keeps the two indexes below in range. volumes[k] belongs to frame k + 1, so both lie well
    // inside the fade, clear of its first, possibly partial, step.
    ASSERT_GT(volumes.size(), static_cast<size_t>(fadeFrom + 10));
    // 0.02 s of a 0.5 s fade is 0.02 / 0.5 = 0.04 of full volume.
    EXPECT_NEAR(volumes[fadeFrom + 5] - volumes[fadeFrom + 6], 0.04f, 1e-4);
    EXPECT_FALSE(channel.IsPlaying()) << "a dropped voice is stopped";
}

TEST(SoundFrontVoices, APianoKeyReleasesOnlyItsOwnVoice) {
    FrontApp app;
    // Leaves out key 40 counted from the lowest note, 21: 21 + 40 = 61, the note that stays silent
    // below.
    fronttest::WritePianoKeys(app.DataFolder(), {40});
    app.Start();
    app->LoadPianoKey();
    // 21 and 108 are the two ends of the 88 keys; 20 below is just outside.
    EXPECT_TRUE(app->PianoKey(21));
    EXPECT_TRUE(app->PianoKey(108));
    EXPECT_FALSE(app->PianoKey(61)) << "its file is missing";
    EXPECT_FALSE(app->PianoKey(20));
    const auto a0 = app->PianoKey(21);
    app->LoadPianoKey();
    EXPECT_EQ(app->PianoKey(21), a0) << "loaded once";

    Settle(app);
    app->PlayDrumPad(-1, EChannel::Cymbal, false);  // a drum voice tagged 22, like piano note 22
    app->PlayNoteOn(22);
    app->PlayNoteOn(60);
    app->PlayNoteOn(60);
    app->PlayNoteOn(61);
    // One drum voice, one piano 22 and two piano 60s, in the order they were started; the table
    // below relies on that order.
    ASSERT_EQ(app->Voices().size(), 4u) << "note 61 plays nothing";

    app->PlayNoteOff(22);
    app->PlayNoteOff(60);
    // Takes the first released 60 a fifth of the way through its fade (0.1 of 0.5 s), so it is
    // still listed when the second release arrives. That release must pick the voice still held,
    // not the fading one again.
    app.Step(0.1);
    app->PlayNoteOff(60);  // the second key press's own release, while the first still fades
    const auto voices = app->Voices();
    ASSERT_EQ(voices.size(), 4u);
    struct Expect {
        Kind kind;
        int note;
        bool held;
    };
    // A released voice has no hold left, while the drum still has 4 - 0.1 = 3.9 s. Were the
    // release matched by note alone, the first row would fail.
    const Expect expected[] = {
        {Kind::Drum, 22, true}, {Kind::Piano, 22, false}, {Kind::Piano, 60, false}, {Kind::Piano, 60, false}};
    for (size_t i = 0; i < voices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(voices[i].Kind, expected[i].kind);
        EXPECT_EQ(voices[i].Note, expected[i].note);
        EXPECT_EQ(voices[i].LifeTime > 0, expected[i].held);
    }
    // 0.6 s outlasts the 0.5 s fade of both releases, while the drum has used only 0.7 s of its
    // hold.
    for (int i = 0; i < 30; ++i) app.Step(0.02);
    ASSERT_EQ(app->Voices().size(), 1u) << "released keys fade in half a second";
    EXPECT_EQ(app->Voices()[0].Kind, Kind::Drum);
}

TEST(SoundFrontVoices, ClicksAndInterfaceSoundsPlayInTheirGroups) {
    FrontApp app;
    app.Start();
    const auto ownClick =
        app->CreateSound((app.Working() / "Click2.ogg").string(), engine::SoundMode::Sample);
    ASSERT_TRUE(ownClick);
    struct Case {
        std::function<void()> play;
        float heard;
        int tag;
        const char* why;
    };
    // The group shows in the level: clicks are heard at their file's own level, the interface
    // sound at a fifth of it. Number 3 shares the sound of number 1, and the last two cases must
    // neither play nor list a voice.
    const Case cases[] = {
        {[&] { app->PlayClickSound(ClickChip(1)); }, fronttest::EffectLevel("Click1"), 236, "a bar start"},
        {[&] { app->PlayClickSound(ClickChip(2)); }, fronttest::EffectLevel("Click2"), 236, "a beat"},
        {[&] { app->PlayClickSound(ClickChip(3)); }, fronttest::EffectLevel("Click1"), 236, "anything else"},
        {[&] { app->PlayClickSound(ownClick); }, fronttest::EffectLevel("Click2"), 236,
         "the caller's own sound"},
        {[&] { app->PlaySoundEffect("Cancel"); }, fronttest::EffectLevel("Cancel") * 0.2f, 0,
         "interface sounds at a fifth"},
        {[&] { app->PlaySoundEffect("Nope"); }, 0, 0, "a key without a sound"},
        {[&] { app->PlayClickSound(engine::SoundPtr{}); }, 0, 0, "no sound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Settle(app);
        c.play();
        EXPECT_NEAR(app.Render(audiotest::kBlock)[0], c.heard, 1e-6);
        const auto voices = app->Voices();
        ASSERT_EQ(voices.size(), c.heard > 0 ? 1u : 0u);
        if (!voices.empty()) {
            EXPECT_EQ(voices[0].Note, c.tag);
        }
    }
}

TEST(SoundFrontVoices, TheDrumVolumeGoesUpToOnePointTwo) {
    FrontApp app;
    app.Start();
    struct Case {
        float t, volume;
    };
    // The setting is limited to 0 .. 1 and then scaled by 1.2: 1.3 becomes 1 and gives 1.2, -1
    // becomes 0, and 0.5 gives 0.6.
    for (const auto& c :
         {Case{0.2f, 0.24f}, Case{1.3f, 1.2f}, Case{-1, 0}, Case{1, 1.2f}, Case{0.5f, 0.6f}}) {
        SCOPED_TRACE(c.t);
        app->SetEffcetVolume(c.t);
        EXPECT_FLOAT_EQ(app->NoteGroup()->GetVolume(), c.volume);
    }
}

TEST(SoundFrontVoices, ThirtyTwoChannelsAreSharedAndMusicGivesWayLast) {
    FrontApp app;
    testsupport::TempDir song;
    audiotest::WriteRamp(song.Path() / "bgm.wav", 2 * audiotest::kRate);
    fronttest::FakeSongSounds chart;
    chart.entries = {{1, "bgm.wav", true, false}};
    app.Start().LoadSound(chart, song.Path().string());
    Settle(app);
    app->PlayBGM(EChannel::BGM, 1, 0, 0, 0);
    // One music channel and 31 hits fill all 32. Nothing is rendered from here on, so no sample
    // ends and frees a channel by itself.
    for (int i = 0; i < 31; ++i) app->PlayDrumPad(-1, EChannel::Snare, false);
    EXPECT_EQ(app->System().GetChannelsPlaying(), 32);
    const auto oldest = app->Voices().at(0).channel;

    // All channels busy: the new hit takes the oldest drum voice's channel, never the music's.
    app->PlayDrumPad(-1, EChannel::HiHatClose, false);
    EXPECT_EQ(app->System().GetChannelsPlaying(), 32);
    EXPECT_FALSE(oldest.IsPlaying());
    EXPECT_EQ(app->MusicGroup()->GetNumChannels(), 1);
    // The 31 earlier hits and the new one: the voice whose channel was taken stays listed until
    // the next Step.
    EXPECT_EQ(app->Voices().size(), 32u);
    app.Step(0.01);
    const auto voices = app->Voices();
    EXPECT_EQ(voices.size(), 31u) << "the voice that lost its channel is dropped";
    for (const auto& v : voices) EXPECT_TRUE(v.channel.IsPlaying());
    // New voices go to the back, so the hit that took the channel is the last one.
    EXPECT_EQ(voices.back().Note, Kessaro::ToInt(EChannel::HiHatClose));
}
