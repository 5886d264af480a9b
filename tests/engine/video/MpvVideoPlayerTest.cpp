// The libmpv player in a real window (Xvfb, or SDL's offscreen driver): the demo movie prepared,
// sought, played, paused, sped up and stopped, its frames read back from the screen against what
// the generator drew (tools/DemoMovie.h); names that are not local files never reach libmpv, and
// files it cannot play fail without a frame. The pictures are kept under screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "DemoMovie.h"
#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/RawImage.h"
#include "engine/gl/StreamTexture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/video/FakeVideoPlayer.h"
#include "engine/video/MpvVideoPlayer.h"
#include "support/LoopbackListener.h"
#include "support/RenderRig.h"

namespace {

using engine::EVideoState;
using engine::IVideoPlayer;
using engine::MpvVideoPlayer;
using testsupport::CountDiffering;
using testsupport::Near;
using testsupport::PixelAt;
using testsupport::RenderRig;
using testsupport::Rgb;
using testsupport::TempDir;
using testsupport::WriteFile;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kMovie =
    std::filesystem::path(CHIPFALL_BUILD_DATA_DIR) / "DemoSongs/silver-screen/movie.mp4";
// Generous: the sanitizer build decodes and draws in software.
constexpr auto kPatience = std::chrono::seconds(20);

Rgb ToRgb(demomovie::Rgb c) { return {c.r, c.g, c.b}; }

// The frame number the movie shows in its bottom cells, read from a screen picture that shows the
// movie at `scale` times its size from the top-left corner; -1 when the cells are not black or white.
int FrameNumber(const engine::Picture& shot, float scale = 1) {
    int n = 0;
    for (int bit = 0; bit < demomovie::kBits; ++bit) {
        const int x = static_cast<int>((bit * demomovie::kBitWidth + demomovie::kBitWidth / 2) * scale);
        const int y = static_cast<int>((demomovie::kBitTop + demomovie::kHeight) / 2 * scale);
        const Rgb p = PixelAt(shot, x, y);
        if (Near(p, {255, 255, 255}, 48)) {
            n = n * 2 + 1;
        } else if (Near(p, {0, 0, 0}, 48)) {
            n = n * 2;
        } else {
            return -1;
        }
    }
    return n;
}

// Whether the picture shows frame `frame` of the movie: its number and its ground colour.
::testing::AssertionResult ShowsFrame(const engine::Picture& shot, int frame) {
    const int shown = FrameNumber(shot);
    if (shown != frame) return ::testing::AssertionFailure() << "frame " << shown << " shown";
    const Rgb ground = PixelAt(shot, 6, 6);
    if (!Near(ground, ToRgb(demomovie::GroundOf(frame)), 24)) {
        return ::testing::AssertionFailure() << "ground " << ground.r << "," << ground.g << "," << ground.b;
    }
    return ::testing::AssertionSuccess();
}

// A window of the movie's size with the player drawing into the background layer.
class MovieRig {
public:
    explicit MovieRig(MpvVideoPlayer::Options options = {}) : rig(demomovie::kWidth, demomovie::kHeight) {
        if (!rig.ok()) return;
        if (options.audioOutput.empty()) options.audioOutput = "null";
        player = MpvVideoPlayer::Create(rig.Renderer().Textures().Device(), options, error);
        if (!player) return;
        rig.Renderer().SetBackgroundStream(player->Stream());
        player->SetHandlers({[this] { events += "prepared "; }, [this] { events += "ended "; },
                             [this](const std::string& why) { events += "failed(" + why + ") "; }});
    }
    ~MovieRig() {
        // The player goes while the window's GL context is still there.
        if (rig.ok()) rig.Renderer().SetBackgroundStream(nullptr);
        player.reset();
    }
    bool ok() const { return player != nullptr; }

    // One frame: the player's events, then the renderer draws (the movie's frame first).
    engine::Picture Frame(const std::string& name = "video_frame") {
        player->Update();
        return rig.Frame(name, 0.01);
    }
    // Frames until `done` holds (false after kPatience).
    template <typename Done>
    bool FramesUntil(Done done) {
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            if (done()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Frames until the screen shows `frame` of the movie.
    bool ShowsFrameSoon(int frame, const std::string& name) {
        engine::Picture shot;
        const bool shown = FramesUntil([&] {
            shot = Frame(name);
            return ShowsFrame(shot, frame);
        });
        if (!shown) ADD_FAILURE() << ShowsFrame(shot, frame).message();
        return shown;
    }
    void FramesFor(std::chrono::milliseconds wall) {
        const auto until = Clock::now() + wall;
        while (Clock::now() < until) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    RenderRig rig;
    std::unique_ptr<MpvVideoPlayer> player;
    std::string error;
    std::string events;
};

TEST(MpvVideoPlayer, PlaysTheDemoMovieIntoTheBackground) {
    MovieRig m;
    ASSERT_TRUE(m.rig.ok()) << m.rig.error();
    ASSERT_TRUE(m.ok()) << m.error;
    auto& p = *m.player;

    ASSERT_TRUE(p.Open(kMovie));
    EXPECT_EQ(p.State(), EVideoState::Preparing);
    ASSERT_TRUE(m.FramesUntil([&] { return p.State() == EVideoState::Prepared; })) << p.Error();
    EXPECT_EQ(m.events, "prepared ");
    EXPECT_NEAR(p.Duration(), demomovie::kSeconds, 0.1);
    EXPECT_EQ(p.File(), std::filesystem::canonical(kMovie));
    EXPECT_TRUE(m.ShowsFrameSoon(0, "video_prepared")) << "prepared: paused on the first frame";
    EXPECT_EQ(p.MovieSize(), glm::ivec2(demomovie::kWidth, demomovie::kHeight));
    EXPECT_TRUE(p.PlaysAudio()) << "not muted: the movie's tone plays (into the null output)";

    p.Seek(2.0);
    EXPECT_TRUE(m.ShowsFrameSoon(60, "video_seek")) << "a paused seek shows the frame it lands on";
    EXPECT_NEAR(p.Position(), 2.0, 0.05);
    EXPECT_EQ(p.State(), EVideoState::Prepared);

    p.Play();
    EXPECT_EQ(p.State(), EVideoState::Playing);
    engine::Picture shot;
    int frame = -1;
    std::vector<int> seen;  // the frame numbers on the screen, one per drawn frame that showed a new one
    ASSERT_TRUE(m.FramesUntil([&] {
        shot = m.Frame("video_playing");
        frame = FrameNumber(shot);
        if (frame >= 0 && (seen.empty() || seen.back() != frame)) seen.push_back(frame);
        return frame >= 75;
    })) << "the movie plays on from the seek";
    EXPECT_TRUE(ShowsFrame(shot, frame));
    EXPECT_GE(seen.size(), 3u) << "the texture changes from frame to frame, not once";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "frames come in the movie's order";
    EXPECT_LT(frame, 60 + 5 * demomovie::kFrameRate) << "it played from the seek, not from the start";
    const uint64_t drawn = p.FramesShown();
    EXPECT_GT(drawn, 3u);

    p.Pause();
    EXPECT_EQ(p.State(), EVideoState::Paused);
    m.FramesFor(std::chrono::milliseconds(200));  // what was on its way
    const int paused = FrameNumber(m.Frame("video_paused"));
    const double pausedAt = p.Position();
    m.FramesFor(std::chrono::milliseconds(400));
    EXPECT_EQ(FrameNumber(m.Frame("video_paused")), paused) << "no new frame while paused";
    EXPECT_NEAR(p.Position(), pausedAt, 1e-6);
    EXPECT_NEAR(p.Position(), paused / 30.0, 0.1) << "the position is the frame shown";

    // At 1.5 the movie runs half as fast again as the wall clock. A loaded machine can only slow
    // the decoder down, never speed it up: no stretch runs faster than that, and one of a few
    // stretches shows the rate.
    p.SetSpeed(1.5);
    p.Play();
    ASSERT_TRUE(m.FramesUntil([&] { return p.Position() > pausedAt + 0.05; }));
    double best = 0;
    for (int stretch = 0; stretch < 5 && best <= 1.2; ++stretch) {
        const double from = p.Position();
        const auto start = Clock::now();
        m.FramesFor(std::chrono::milliseconds(1000));
        const double rate =
            (p.Position() - from) / std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LT(rate, 1.8) << "stretch " << stretch;
        best = std::max(best, rate);
        if (p.Position() > demomovie::kSeconds - 1.5) break;
    }
    EXPECT_GT(best, 1.2);
    EXPECT_DOUBLE_EQ(p.Speed(), 1.5);

    p.Stop();
    EXPECT_EQ(p.State(), EVideoState::Idle);
    EXPECT_TRUE(p.File().empty());
    shot = m.Frame("video_stopped");
    EXPECT_EQ(CountDiffering(shot, 0, 0, shot.width, shot.height, {0, 0, 0}, 8), 0)
        << "the last frame disappears with the stop";
    const uint64_t stoppedAt = p.FramesShown();
    m.FramesFor(std::chrono::milliseconds(200));
    EXPECT_EQ(p.FramesShown(), stoppedAt);
    EXPECT_EQ(m.events, "prepared ");
}

TEST(MpvVideoPlayer, NamesThatAreNotLocalFilesNeverReachLibmpv) {
    MovieRig m;
    ASSERT_TRUE(m.rig.ok()) << m.rig.error();
    ASSERT_TRUE(m.ok()) << m.error;
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.mp4");
    const std::string names[] = {
        (dir / "missing.mp4").string(),
        (dir / "folder.mp4").string(),
        "http://x",
        "ytdl://x",
        "av://lavfi:testsrc=size=320x180",
        "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A movie plays when the refused name comes: it is stopped, and nothing else starts.
        ASSERT_TRUE(m.player->Open(kMovie));
        ASSERT_TRUE(m.FramesUntil([&] { return m.player->State() == EVideoState::Prepared; }));
        ASSERT_TRUE(m.ShowsFrameSoon(0, "video_before_refusal"));
        m.events.clear();
        EXPECT_FALSE(m.player->Open(name));
        EXPECT_EQ(m.player->State(), EVideoState::Error);
        EXPECT_FALSE(m.player->Error().empty());
        m.FramesFor(std::chrono::milliseconds(300));
        const auto shot = m.Frame("video_refused");
        EXPECT_EQ(CountDiffering(shot, 0, 0, shot.width, shot.height, {0, 0, 0}, 8), 0)
            << "nothing is drawn: neither the movie before nor a source named by the text";
        EXPECT_EQ(m.events, "failed(" + m.player->Error() + ") ");
        EXPECT_EQ(m.player->State(), EVideoState::Error);
    }
}

TEST(MpvVideoPlayer, FilesItCannotPlayFailWithoutAFrame) {
    MovieRig m;
    ASSERT_TRUE(m.rig.ok()) << m.rig.error();
    ASSERT_TRUE(m.ok()) << m.error;
    TempDir dir;
    testsupport::LoopbackListener listener;
    const std::string address = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/movie.mp4";
    struct Case {
        const char* file;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"text.mp4", "this is not a movie\n", "a text file with a movie's name"},
        {"empty.mp4", "", "an empty file"},
        {"list.mp4", "#EXTM3U\n" + address + "\n", "a playlist naming an address is not followed"},
        {"list.m3u", address + "\n", "nor is a plain playlist"},
        {"cut.mp4", "# mpv EDL v0\n" + kMovie.string() + ",0,2\n", "an edit list naming another file"},
        {"half.mp4", testsupport::ReadFile(kMovie).substr(0, 2000), "a movie cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile(dir / c.file, c.bytes);
        m.events.clear();
        ASSERT_TRUE(m.player->Open(dir / c.file)) << "a regular file is handed on";
        m.player->Play();
        ASSERT_TRUE(m.FramesUntil([&] { return m.player->State() == EVideoState::Error; }))
            << VideoStateName(m.player->State());
        EXPECT_NE(m.events.find("failed(cannot play " + std::string(c.file)), std::string::npos) << m.events;
        EXPECT_EQ(m.events.find("prepared"), std::string::npos);
        const auto shot = m.Frame("video_unplayable");
        EXPECT_EQ(CountDiffering(shot, 0, 0, shot.width, shot.height, {0, 0, 0}, 8), 0);
    }
    EXPECT_FALSE(listener.Pending(std::chrono::milliseconds(100))) << "nothing was fetched";
}

TEST(MpvVideoPlayer, MutedMoviesPlayNoAudioTrack) {
    MovieRig m;
    ASSERT_TRUE(m.rig.ok()) << m.rig.error();
    ASSERT_TRUE(m.ok()) << m.error;
    auto& p = *m.player;
    p.SetMuted(true);
    ASSERT_TRUE(p.Open(kMovie));
    p.Play();
    ASSERT_TRUE(m.FramesUntil([&] { return p.State() == EVideoState::Playing && p.Position() > 0.2; }));
    EXPECT_FALSE(p.PlaysAudio()) << "muted from the start: the tone is not even decoded";
    p.SetMuted(false);
    EXPECT_TRUE(m.FramesUntil([&] { return p.PlaysAudio(); })) << "unmuted while playing";
    p.SetMuted(true);
    EXPECT_TRUE(m.FramesUntil([&] { return !p.PlaysAudio(); })) << "muted again";
    EXPECT_EQ(p.State(), EVideoState::Playing) << "the picture goes on";
}

// The frame's layers: the movie behind a camera's sprite, and the same movie in a canvas raw image.
TEST(MpvVideoPlayer, DrawsAsTheBackgroundBehindASpriteAndAsARawImage) {
    MovieRig m;
    ASSERT_TRUE(m.rig.ok()) << m.rig.error();
    ASSERT_TRUE(m.ok()) << m.error;
    auto& rt = m.rig.Runtime();
    // A camera that keeps the background and draws an orange sprite in the middle.
    auto& cam = rt.CreateObject("Camera").AddComponent<engine::Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 0.9f;  // 100 pixels per unit in a window 180 high
    cam.clearFlags = engine::Camera::ClearFlags::Depth;
    m.rig.SolidTexture("orange", 60, 60, {255, 140, 0});
    auto sprite = std::make_shared<engine::Sprite>();
    auto tex = std::make_shared<engine::Texture>();
    tex->name = "orange";
    sprite->texture = tex;
    sprite->rect = {0, 0, 60, 60};
    auto& o = rt.CreateObject("Sprite");
    o.transform().SetLocalPosition({0, 0, 10});
    o.AddComponent<engine::SpriteRenderer>().sprite = sprite;  // x 130..190, rows 60..120

    // The movie again, at half its size in the top-right corner of a canvas.
    m.rig.Renderer().SetStream("Video/Movie", m.player->Stream());
    auto& root = rt.CreateObject("Canvas");
    root.AddComponent<engine::RectTransform>();
    root.AddComponent<engine::Canvas>().referenceResolution = {demomovie::kWidth, demomovie::kHeight};
    auto& box = rt.CreateObject("Movie", &root);
    auto& r = box.AddComponent<engine::RectTransform>();
    r.anchorMin = r.anchorMax = r.pivot = {0, 0};
    r.anchoredPosition = {demomovie::kWidth / 2, demomovie::kHeight / 2};
    r.sizeDelta = {demomovie::kWidth / 2, demomovie::kHeight / 2};
    auto movie = std::make_shared<engine::Texture>();
    movie->name = "Video/Movie";
    box.AddComponent<engine::RawImage>().texture = movie;

    ASSERT_TRUE(m.player->Open(kMovie));
    m.player->Seek(5.5);  // frame 165: ground of second 5, the square in the middle band
    ASSERT_TRUE(m.FramesUntil([&] { return m.player->State() == EVideoState::Prepared; }));
    engine::Picture shot;
    // A seek may land a frame to either side of 165; the checks below follow the frame shown.
    int frame = -1;
    ASSERT_TRUE(m.FramesUntil([&] {
        shot = m.Frame("video_background");
        frame = FrameNumber(shot);
        return frame >= 163 && frame <= 167;
    })) << "the screen shows frame "
        << frame << ", state " << engine::VideoStateName(m.player->State());
    EXPECT_TRUE(Near(PixelAt(shot, 6, 100), ToRgb(demomovie::GroundOf(frame)), 24)) << "the movie around it";
    EXPECT_TRUE(Near(PixelAt(shot, 160, 110), {255, 140, 0}, 8)) << "the sprite over the movie";
    // The raw image: the movie's frame at half size from (160, 0) on the screen.
    const int square = demomovie::SquareLeftOf(frame) + demomovie::kSquare / 2;
    EXPECT_TRUE(Near(PixelAt(shot, 160 + square / 2, (demomovie::kSquareTop + 16) / 2), {255, 255, 255}, 40))
        << "the raw image's square";
    EXPECT_TRUE(Near(PixelAt(shot, 160 + 4, 4), ToRgb(demomovie::GroundOf(frame)), 24))
        << "the raw image's ground";
    engine::Picture half;
    half.width = shot.width / 2;
    half.height = shot.height / 2;
    half.rgba.resize(static_cast<size_t>(half.width) * half.height * 4);
    for (int y = 0; y < half.height; ++y) {
        std::copy_n(&shot.rgba[(static_cast<size_t>(y) * shot.width + half.width) * 4], half.width * 4,
                    &half.rgba[static_cast<size_t>(y) * half.width * 4]);
    }
    EXPECT_EQ(FrameNumber(half, 0.5f), frame) << "the raw image shows the same frame";
    m.rig.Renderer().SetStream("Video/Movie", nullptr);
}

// The same rules on both players: what the screens' headless tests see on the fake holds for the
// real one.
struct Backend {
    IVideoPlayer& player;
    std::function<void()> frame;  // one frame of the program
    double step;                  // how far a frame moves the movie, at most
};

void KeepsTheRules(Backend b) {
    IVideoPlayer& p = b.player;
    std::string events;
    p.SetHandlers({[&] { events += "prepared "; }, [&] { events += "ended "; },
                   [&](const std::string&) { events += "failed "; }});
    const auto until = [&](auto done) {
        const auto deadline = Clock::now() + kPatience;
        while (!done() && Clock::now() < deadline) b.frame();
        return done();
    };
    ASSERT_TRUE(p.Open(kMovie));
    p.Seek(2.0);
    p.Play();
    EXPECT_EQ(p.State(), EVideoState::Preparing) << "seek and play wait for the preparation";
    ASSERT_TRUE(until([&] { return p.State() == EVideoState::Playing; }));
    EXPECT_NEAR(p.Position(), 2.0, b.step) << "started where it was sought";
    ASSERT_TRUE(until([&] { return p.Position() > 2.3; }));
    p.Pause();
    EXPECT_EQ(p.State(), EVideoState::Paused);
    p.Seek(demomovie::kSeconds - 0.3);
    p.Play();
    ASSERT_TRUE(until([&] { return p.State() == EVideoState::Ended; }));
    b.frame();
    EXPECT_EQ(events, "prepared ended ");
    EXPECT_NEAR(p.Position(), p.Duration(), 0.1);
    p.Play();
    for (int i = 0; i < 5; ++i) b.frame();
    EXPECT_EQ(p.State(), EVideoState::Ended) << "play after the end does not restart it";
    p.Seek(1.0);
    EXPECT_EQ(p.State(), EVideoState::Paused);
    for (int i = 0; i < 5; ++i) b.frame();
    EXPECT_EQ(p.State(), EVideoState::Paused) << "a seek back leaves it paused";
    EXPECT_NEAR(p.Position(), 1.0, 0.05);
    p.Stop();
    EXPECT_EQ(p.State(), EVideoState::Idle);
    for (int i = 0; i < 5; ++i) b.frame();
    EXPECT_EQ(events, "prepared ended ");
}

TEST(VideoPlayers, KeepTheSameRulesOnTheFake) {
    engine::FakeClock clock;
    engine::FakeVideoPlayer fake(clock, {demomovie::kSeconds, 0.1, demomovie::kFrameRate, ""});
    KeepsTheRules({fake,
                   [&] {
                       clock.Advance(0.02);
                       fake.Update();
                   },
                   0.02});
}

TEST(VideoPlayers, KeepTheSameRulesOnLibmpv) {
    MovieRig m;
    ASSERT_TRUE(m.rig.ok()) << m.rig.error();
    ASSERT_TRUE(m.ok()) << m.error;
    KeepsTheRules({*m.player,
                   [&] {
                       m.Frame();
                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   },
                   0.1});
}

}  // namespace
