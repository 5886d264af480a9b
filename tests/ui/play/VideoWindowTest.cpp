// The background layer in the program's window (Xvfb, else SDL's offscreen driver): the demo song's
// movie plays through libmpv behind the screens, and two frames half a second apart differ where
// the movie is drawn; a picture from a song's own folder fills the window. The pictures are kept
// under build/screenshots/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/gl/Screenshot.h"
#include "engine/io/PathResolver.h"
#include "engine/video/IVideoPlayer.h"
#include "program/ProgramWindow.h"
#include "support/GlTestWindow.h"
#include "support/ScreenWorld.h"
#include "support/TestApp.h"
#include "ui/play/Video.h"

namespace {

using testsupport::PixelAt;

constexpr int kWidth = 1280, kHeight = 720;

engine::Picture Shot(program::ProgramWindow& window, testsupport::TestApp& app, const std::string& name) {
    engine::Picture out;
    window.Host().RequestScreenshot(testsupport::GlTestWindow::ShotPath(name),
                                    [&](bool, const engine::Picture& p) { out = p; });
    app.Step(0.02);
    return out;
}

// libmpv decodes on real time: frames of the test's clock, each after a real 20 ms, until the
// condition holds; the deadline only caps a movie that never plays.
bool StepUntil(testsupport::TestApp& app, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app.Step(0.02);
    }
    return true;
}

TEST(VideoWindow, TheDemoMovieMovesBehindTheScreens) {
    const std::filesystem::path movie =
        std::filesystem::path(CHIPFALL_BUILD_DATA_DIR) / "DemoSongs" / "silver-screen" / "movie.mp4";
    ASSERT_TRUE(std::filesystem::is_regular_file(movie)) << movie;
    testsupport::UseOffscreenWithoutDisplay();
    testsupport::TestAppOptions o;
    o.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    o.screenWidth = kWidth;
    o.screenHeight = kHeight;
    testsupport::TestApp app(o);
    std::string error;
    auto window = program::ProgramWindow::Open(app.Runtime(), {}, error);
    if (!window) GTEST_SKIP() << "no window here: " << error;
    app.Runtime().Loop().SetVSyncCount(0);
    Video& video = app.Runtime().CreateObject("Video").AddComponent<Video>();
    ASSERT_NE(video.Player(), nullptr) << "libmpv did not start";
    video.PlayVideo(true, movie.string(), 0);
    auto* player = video.Player();
    ASSERT_TRUE(StepUntil(
        app, [&] { return player->State() == engine::EVideoState::Playing && player->FramesShown() >= 3; }))
        << engine::VideoStateName(player->State()) << " " << player->Error();
    const engine::Picture first = Shot(*window, app, "movie-first");
    const uint64_t shown = player->FramesShown();
    ASSERT_TRUE(StepUntil(app, [&] { return player->FramesShown() >= shown + 10; }));
    const engine::Picture later = Shot(*window, app, "movie-later");
    ASSERT_TRUE(first.ok() && later.ok());
    int changed = 0, lit = 0;
    for (int y = 0; y < kHeight; y += 8) {
        for (int x = 0; x < kWidth; x += 8) {
            changed += testsupport::Near(PixelAt(first, x, y), PixelAt(later, x, y), 24) ? 0 : 1;
            const auto c = PixelAt(later, x, y);
            lit += std::max({c.r, c.g, c.b}) > 40 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, (kWidth / 8) * (kHeight / 8) / 4) << "the movie covers the window";
    EXPECT_GT(changed, 200) << "the background moves";
    video.StopVideo();
    app.Runtime().Destroy(video.gameObject());
}

TEST(VideoWindow, ASongsOwnPictureFillsTheWindowBehindTheScreens) {
    testsupport::UseOffscreenWithoutDisplay();
    testsupport::TestAppOptions o;
    o.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    o.screenWidth = kWidth;
    o.screenHeight = kHeight;
    testsupport::TestApp app(o);
    // A song of the player's, far from the game's own pictures: red above, blue below.
    const std::filesystem::path song = app.StorageRoot() / "DTXFiles" / "painted";
    std::filesystem::create_directories(song);
    engine::Picture picture;
    picture.width = 64;
    picture.height = 32;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const bool top = y < picture.height / 2;
            picture.rgba.insert(picture.rgba.end(), {static_cast<uint8_t>(top ? 210 : 30), 40,
                                                     static_cast<uint8_t>(top ? 30 : 200), 255});
        }
    }
    ASSERT_TRUE(engine::Screenshot::SavePng(picture, song / "Sky.png"));
    std::string error;
    auto window = program::ProgramWindow::Open(app.Runtime(), {}, error);
    if (!window) GTEST_SKIP() << "no window here: " << error;
    Video& video = app.Runtime().CreateObject("Video").AddComponent<Video>();
    // The chart names it in other letters, below the song's folder.
    const auto file = engine::ResolveUnder(song, "sky.png");
    ASSERT_TRUE(file);
    video.SetBga(*file);
    app.Step(0.02);
    const engine::Picture shot = Shot(*window, app, "song-picture");
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(testsupport::Near(PixelAt(shot, kWidth / 2, kHeight / 4), {210, 40, 30}, 16));
    EXPECT_TRUE(testsupport::Near(PixelAt(shot, kWidth / 2, kHeight * 3 / 4), {30, 40, 200}, 16));
    EXPECT_FALSE(app.LogCapture().Contains(engine::LogType::Error, "texture not found"));
    app.Runtime().Destroy(video.gameObject());
}

}  // namespace
