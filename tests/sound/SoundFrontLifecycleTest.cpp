// The sound front's life: attached by the start screen, disposed by the quit, and what Dispose
// releases (the preview, the groups, the sounds, then the system), once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "SoundFrontFixture.h"
#include "charts/CChip.h"
#include "core/AppManager.h"
#include "core/PlatformInterface.h"
#include "core/ScreenLog.h"
#include "core/SocketDebug.h"
#include "program/ProgramHooks.h"
#include "program/Scenes.h"
#include "ui/start/Splash.h"

using fronttest::FrontApp;
using Kessaro::EChannel;

namespace {

// Follows the sound front from its creation to its disposal, both on the fixture's offline output
// and as the start screen attaches it. Things that finish in the background are awaited with
// StepUntil, which runs 10 ms frames with a short real sleep between them, until the condition
// holds or the real-time limit passes. The condition is tested before the limit, so one that
// already holds needs no frame. The tests keep using the front after Dispose, because disposal
// empties the component without destroying it.
bool StepUntil(testsupport::TestApp& app, const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        app.Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(SoundFrontLifecycle, DisposeStopsAndReleasesEverythingOnce) {
    FrontApp app;
    fronttest::WritePianoKeys(app.DataFolder());
    testsupport::TempDir song;
    audiotest::WriteRamp(song.Path() / "bgm.wav", 2 * audiotest::kRate);
    audiotest::WriteLevel(song.Path() / "kick.wav", 500, 0.125f);
    audiotest::WriteRamp(song.Path() / "preview.wav", 2 * audiotest::kRate);
    fronttest::FakeSongSounds chart;
    chart.entries = {{1, "bgm.wav", true, false}, {2, "kick.wav", false, true}};
    auto& front = app.Start();
    front.LoadSound(chart, song.Path().string());
    front.LoadPianoKey();
    front.PlayBGM(EChannel::BGM, 1, 0, 0, 0);
    // The 2 is the kick's number in the chart; the -1 used further down names no chart sound.
    front.PlayDrumPad(2, EChannel::BassDrum, false);
    front.PlayNoteOn(60);
    front.PlaySoundEffect("Msg");
    front.PlayClickSound(front.DefaultSound("Click1"));
    front.PlayPreviewSound((song.Path() / "preview.wav").string());
    // The preview is not there as soon as it is asked for, so the frames run until it has a sound;
    // counting channels earlier could miss it.
    ASSERT_TRUE(StepUntil(
        app.app, [&] { return front.Preview()->CurPreSound() != nullptr; }, 10));
    // One channel each for the music, the kick, the piano note, "Msg", the click and the preview.
    EXPECT_EQ(front.System().GetChannelsPlaying(), 6);

    // These pointers are taken before Dispose because the front lets go of its own; afterwards
    // they are the way to ask each group and sound whether it was released.
    const std::vector<engine::ChannelGroupPtr> groups = {
        front.MusicGroup(), front.NoteGroup(), front.EffectGroup(), front.ClickGroup(), front.PreviewGroup()};
    const std::vector<engine::SoundPtr> sounds = {front.DefaultSound("Snare"), front.DefaultSound("Msg"),
                                                  front.SongSound(1), front.SongSound(2)};
    FmodMusicManager::Dispose();
    EXPECT_EQ(FmodMusicManager::Instance(), nullptr);
    EXPECT_TRUE(front.Disposed());
    EXPECT_FALSE(front.Preview()->CurPreSound());
    for (const auto& group : groups) {
        SCOPED_TRACE(group->Name());
        EXPECT_TRUE(group->IsReleased());
    }
    for (const auto& sound : sounds) {
        SCOPED_TRACE(sound->Name());
        EXPECT_TRUE(sound->IsReleased());
    }
    EXPECT_EQ(front.DefaultSoundCount(), 0u);
    EXPECT_EQ(front.SongSoundCount(), 0u);
    EXPECT_FALSE(front.PianoKey(60));
    EXPECT_TRUE(front.Voices().empty());
    EXPECT_FALSE(front.System().IsInitialised());
    EXPECT_EQ(front.System().GetChannelsPlaying(), 0);

    // Once only; whatever comes later plays nothing and breaks nothing.
    FmodMusicManager::Dispose();
    // The calls below cover each way in: pads, music, keys, speed, loading and preview. The loads
    // matter most, since they could fill the emptied tables again.
    front.PlayDrumPad(-1, EChannel::Snare, false);
    front.PlayBGM(EChannel::BGM, 1, 0, 0, 0);
    front.PlayNoteOn(60);
    front.SetPitch(1.5f);
    front.LoadSound(chart, song.Path().string());
    front.LoadDefaultSound(std::string("11kHz"));
    front.PlayPreviewSound((song.Path() / "preview.wav").string());
    // A frame runs before the counts are read, so work that a call left for the next update would
    // show too.
    app.Step(0.3);
    EXPECT_EQ(front.SongSoundCount(), 0u);
    EXPECT_EQ(front.DefaultSoundCount(), 0u);
    EXPECT_TRUE(front.Voices().empty());
    EXPECT_EQ(front.System().GetChannelsPlaying(), 0);
}

TEST(SoundFrontLifecycle, DisposeBeforeAnyMusicStart) {
    FrontApp app;
    auto& front = app.Start();
    // The note group exists right after Start, but the music group is made by the first music
    // start. Dispose therefore has to cope with having no music group.
    const auto notes = front.NoteGroup();
    ASSERT_FALSE(front.MusicGroup());
    FmodMusicManager::Dispose();
    EXPECT_TRUE(notes->IsReleased());
    EXPECT_FALSE(front.System().IsInitialised());
    app.Stop();  // the object goes after its front was disposed
}

TEST(SoundFrontLifecycle, TheStartScreenAttachesItAndTheQuitDisposesIt) {
    // The last argument 0 keeps a driver already chosen in the environment. The variable has to be
    // set before the front opens its output.
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the program's own output: SDL, without a sound card
    // The program's hooks for sound; the other areas stay out of this test.
    struct SoundOnlyHooks : program::ProgramHooks {
        void AttachManagers() override {}
        void InputInit() override {}
        void InputDispose() override {}
    };
    // Start is not called in this test: FrontApp lends its data folder and runtime, and the
    // program attaches the front itself. The fixture's Stop then finds no object and returns.
    FrontApp app;
    SoundOnlyHooks hooks;
    AppServices::Install(&hooks);
    SocketDebug::Port = 0;
    ScreenLog::Reset();
    PlatformInterface::Reset();
    auto& rt = app.app.Runtime();
    program::RegisterScenes(rt, {});
    rt.LoadScene("Start");
    AppManager::Initialize();
    ASSERT_TRUE(StepUntil(
        app.app, [] { return FmodMusicManager::Instance() != nullptr; }, 5));
    auto* front = FmodMusicManager::Instance();
    ASSERT_TRUE(Splash::Instance());
    EXPECT_EQ(Splash::Instance()->gameObject().GetComponent<FmodMusicManager>(), front);
    // Each default sound counts once, although the drums lie on disk in two folders.
    EXPECT_EQ(front->DefaultSoundCount(), 19u);
    // The offline output is chosen in FrontApp::Start, so another name shows that the front came
    // from the program's own path.
    EXPECT_NE(front->System().OutputName(), "offline");

    // Later scenes keep it; the quit disposes it.
    app.Step(0.5);
    EXPECT_EQ(FmodMusicManager::Instance(), front);
    rt.Quit();
    // The quit takes effect within this one frame. The front is still read after it, so its
    // component has to outlast the disposal.
    app.Step(0.01);
    EXPECT_EQ(FmodMusicManager::Instance(), nullptr);
    EXPECT_TRUE(front->Disposed());
    // The hooks are a local object, so the installed pointer is cleared before they go out of
    // scope.
    AppServices::Install(static_cast<ISubsystemHooks*>(nullptr));
}
