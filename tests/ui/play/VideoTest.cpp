// The background layer on the scripted player: the opacity rule by scene, pictures and movies
// handed to the output, pause and resume, a second movie replacing the first, refused files, the
// switch that turns movies off, and the video screen's quit question.
#include <gtest/gtest.h>

#include "core/LocalConfig.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Texture.h"
#include "engine/video/FakeVideoPlayer.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/play/Video.h"
#include "ui/play/VideoUI.h"

namespace {

using engine::EVideoState;
using testsupport::ScreenWorld;

// Drives Video with a fake player on the test's clock and an output that keeps what it was last
// given. Layer plugs both into Video's static hooks before it adds the component and unplugs them
// after destroying it, so settings do not pass from one test to the next. A test sets a picture or
// a movie, steps the app so that a frame reaches RecordingOutput, then reads the output, the
// player or Video itself. The last test goes through VideoUI and sends keys, with the same Layer
// underneath.
struct RecordingOutput : IVideoOutput {
    void Present(const std::shared_ptr<const engine::Texture>& p, const engine::Color& pc,
                 const std::shared_ptr<engine::StreamTexture>&, const engine::Color& mc) override {
        picture = p;
        pictureColor = pc;
        movieColor = mc;
        ++frames;
    }
    std::shared_ptr<const engine::Texture> picture;
    engine::Color pictureColor, movieColor;
    int frames = 0;
};

// The hooks and settings changed here are static, so the destructor has to put them back, and two
// Layers alive at once would overwrite each other's.
struct Layer {
    Layer() {
        LocalConfig::RestoreDefaults();
        LocalConfig::bgAlpha = 0.4;
        Video::isWin7 = false;
        Video::isSplineScene = [this] { return spline; };
        // The factory captures this, as does the scene hook, so both must be cleared before the
        // Layer goes away. The app is already built here, being a member.
        Video::Install([this] { return std::make_unique<engine::FakeVideoPlayer>(app.Runtime().Clock()); },
                       &output);
        video = &app.Runtime().CreateObject("Video").AddComponent<Video>();
        for (const char* name : {"a.mp4", "b.mp4"}) testsupport::WriteFile(dir / name, "not really a movie");
    }
    ~Layer() {
        // The component goes first, while its hooks and output are still in place; clearing them
        // comes after.
        app.Runtime().Destroy(video->gameObject());
        Video::Install(nullptr, nullptr);
        Video::isSplineScene = nullptr;
        Video::isWin7 = false;
        LocalConfig::RestoreDefaults();
    }
    // The cast holds because the factory installed above makes nothing but FakeVideoPlayer.
    engine::FakeVideoPlayer& player() { return *static_cast<engine::FakeVideoPlayer*>(video->Player()); }
    std::string Movie(const char* name) { return (dir / name).string(); }
    static std::shared_ptr<const engine::Texture> Picture() {
        auto t = std::make_shared<engine::Texture>();
        t->name = "bga";
        return t;
    }

    testsupport::ScreenTestApp app;
    testsupport::TempDir dir;
    RecordingOutput output;
    Video* video = nullptr;
    bool spline = false;
};

TEST(VideoLayer, OpacityAppliesOnTheSplineSceneOnly) {
    struct Case {
        bool spline;
        float alpha;  // of the picture and the movie
    };
    // A fresh Layer per case starts again from opacity 0.4 and an untouched component.
    for (const Case& c : {Case{false, 1.0f}, Case{true, 0.4f}}) {
        Layer l;
        l.spline = c.spline;
        l.video->SetBga(Layer::Picture());
        l.video->PlayVideo(true, l.Movie("a.mp4"), 0);
        l.app.Step();
        EXPECT_EQ(l.output.picture, l.video->Picture());
        EXPECT_EQ(l.output.pictureColor, (engine::Color{1, 1, 1, c.alpha}));
        EXPECT_EQ(l.output.movieColor, (engine::Color{1, 1, 1, c.alpha}));
        // The overlay's slider: taken on the spline scene, ignored elsewhere.
        l.video->SetBgAlpha(0.7f);
        // No step in between: the colours change within the call itself.
        EXPECT_FLOAT_EQ(l.video->PictureColor().a, c.spline ? 0.7f : 1.0f);
        EXPECT_FLOAT_EQ(l.video->MovieColor().a, c.spline ? 0.7f : 1.0f);
    }
}

TEST(VideoLayer, MovieStartsAtItsTimeMutedPausesAndResumes) {
    Layer l;
    l.video->PlayVideo(true, l.Movie("a.mp4"), 2.5f);
    EXPECT_EQ(Video::URL(), l.Movie("a.mp4"));
    l.app.StepFor(0.3);
    EXPECT_EQ(l.player().State(), EVideoState::Playing);
    EXPECT_TRUE(l.player().Muted());
    // 0.3 s were stepped but only about 0.2 s of the movie have run, as the start takes part of
    // the time. The next test expects the same: a start at 1 stands near 1.2 after 0.3 s.
    EXPECT_NEAR(l.player().Position(), 2.5 + 0.2, 0.05);
    l.video->PauseVideo();
    l.app.StepFor(0.5);
    EXPECT_EQ(l.player().State(), EVideoState::Paused);
    // Resuming must go on from this position: 0.5 s later it is paused + 0.5, with no start-up
    // delay and nothing added for the pause.
    const double paused = l.player().Position();
    l.video->PlayVideo(true);
    l.app.StepFor(0.5);
    EXPECT_EQ(l.player().State(), EVideoState::Playing);
    EXPECT_NEAR(l.player().Position(), paused + 0.5, 0.05);
    l.video->ChangeVideoSpeed(1.5f);
    EXPECT_DOUBLE_EQ(l.player().Speed(), 1.5);
    l.video->StopVideo();
    EXPECT_EQ(Video::URL(), "");
    EXPECT_EQ(l.player().State(), EVideoState::Idle);
}

TEST(VideoLayer, ASecondMovieReplacesTheFirstAndStartsAtItsOwnTime) {
    Layer l;
    l.video->PlayVideo(true, l.Movie("a.mp4"), 4);
    l.app.StepFor(0.5);
    l.video->PlayVideo(true, l.Movie("b.mp4"), 1);
    l.app.StepFor(0.3);
    EXPECT_EQ(l.player().File().filename(), "b.mp4");
    EXPECT_EQ(l.player().State(), EVideoState::Playing);
    // Near 1.2 means the second start time counted; going on from the first movie would give more
    // than 4.
    EXPECT_NEAR(l.player().Position(), 1.2, 0.05);
}

TEST(VideoLayer, ResumeAfterTheResetDoesNothing) {
    Layer l;
    l.video->SetBga(Layer::Picture());
    l.video->PlayVideo(true, l.Movie("a.mp4"), 0);
    l.app.StepFor(0.3);
    l.video->ResetAll();
    l.app.Step();
    EXPECT_EQ(l.output.picture, nullptr);
    EXPECT_FLOAT_EQ(l.video->PictureColor().a, 0);
    EXPECT_FALSE(l.video->MovieVisible());
    // The one-argument form resumes a movie; after the reset there is none, so the player stays
    // Idle instead of starting a.mp4 again.
    l.video->PlayVideo(true);
    l.app.StepFor(0.3);
    EXPECT_EQ(l.player().State(), EVideoState::Idle);
}

TEST(VideoLayer, OnlyLocalFilesPlay) {
    Layer l;
    // Two addresses, a file that does not exist and a folder: each must end in Error.
    for (const std::string& name : {std::string("http://example.org/a.mp4"), std::string("ytdl://x"),
                                    (l.dir / "missing.mp4").string(), l.dir.Path().string()}) {
        l.video->PlayVideo(true, name, 0);
        l.app.StepFor(0.3);
        EXPECT_EQ(l.player().State(), EVideoState::Error) << name;
    }
}

TEST(VideoLayer, MoviesOffStillResetThePicture) {
    Layer l;
    // Set after the Layer is built, whose constructor turns it off; the destructor does so again.
    Video::isWin7 = true;
    l.video->SetBga(Layer::Picture());
    l.video->PlayVideo(true, l.Movie("a.mp4"), 0);
    l.app.StepFor(0.3);
    EXPECT_EQ(l.player().State(), EVideoState::Idle);
    EXPECT_EQ(Video::URL(), "");
    l.video->ResetAll();
    EXPECT_EQ(l.video->Picture(), nullptr);
}

TEST(VideoScreen, EscapeAsksAndOnlyYesLeaves) {
    Layer l;
    MessageBox::EnableShow();
    int homes = 0;
    // The hook is static and the lambda refers to the local homes, so the old hook must be back
    // before the test returns.
    const auto saved = VideoUI::ShowHomeHook();
    VideoUI::ShowHomeHook() = [&] { ++homes; };
    VideoUI::PlayMovie(l.Movie("a.mp4"));
    l.app.StepFor(0.3);
    EXPECT_FALSE(l.player().Muted()) << "a movie-only song plays with its sound";
    EXPECT_EQ(ScreenWorld::Stack().front(), "VideoUI");
    // Escape has two meanings: on the movie it opens the question, on the question it answers No.
    // Each attempt to leave therefore starts with an Escape of its own.
    ScreenWorld::Key(engine::KeyCodes::Escape);
    EXPECT_EQ(ScreenWorld::Stack().front(), "MessageBox");
    ScreenWorld::Key(engine::KeyCodes::Escape);  // No
    l.app.StepFor(0.3);
    EXPECT_EQ(l.player().State(), EVideoState::Playing) << "the movie goes on";
    EXPECT_TRUE(VideoUI::Instance()->gameObject().activeSelf());
    EXPECT_EQ(homes, 0);
    ScreenWorld::Key(engine::KeyCodes::Escape);
    ScreenWorld::Key(engine::KeyCodes::Return);  // Yes
    EXPECT_EQ(l.player().State(), EVideoState::Idle);
    EXPECT_FALSE(VideoUI::Instance()->gameObject().activeSelf());
    EXPECT_EQ(homes, 1);
    VideoUI::ShowHomeHook() = saved;
}

}  // namespace
