// The flat lane scene and the two-drum scene in a real window (Xvfb, else SDL's offscreen
// driver): a demo song on a run built by the test, played on the fake clock by a drummer who hits
// the chips on time. Mid-song the frame is kept as a picture (build/screenshots/) and checked:
// lanes, chips in view and the drawing of the hits (lane lights and the score in the flat scene,
// judgement texts and the counters in the two-drum scene) are on screen where the canvas puts
// them.
#include <gtest/gtest.h>

#include <filesystem>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Text.h"
#include "engine/window/WindowHost.h"
#include "game/HitJudgement.h"
#include "library/Folder.h"
#include "scenes/CanvasSceneWorld.h"
#include "scenes/GameScene2.h"
#include "scenes/GameScene4.h"
#include "scenes/TaiGuTopBG.h"
#include "support/GlTestWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFrame = 1.0 / 60;

Folder DemoSong(const fs::path& storage, const std::string& song, const std::string& chart) {
    const fs::path from = fs::path(CHIPFALL_BUILD_DATA_DIR) / "DemoSongs" / song;
    const fs::path to = storage / "songs" / song;
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Folder folder(FolderType::Song);
    folder.title = song;
    folder.dtxFullPath = (to / chart).string();
    return folder;
}

int Light(testsupport::Rgb c) { return std::max({c.r, c.g, c.b}); }
int Saturation(testsupport::Rgb c) { return Light(c) - std::min({c.r, c.g, c.b}); }

// The canvas's world space is screen pixels with y up; the picture's rows count from the top.
glm::ivec2 OnScreen(const glm::vec3& world) {
    return {static_cast<int>(world.x), kHeight - 1 - static_cast<int>(world.y)};
}
bool Inside(glm::ivec2 p) { return p.x >= 0 && p.y >= 0 && p.x < kWidth && p.y < kHeight; }

// Hits the drum chips the scene shows on their pads at their times.
void PlayOnTime(scenetest::CanvasSceneWorld& world, size_t& next) {
    GameRun& run = world.Run();
    const double now = run.LastedTime_ms.load();
    const auto& chips = run.songFile.listChip;
    for (; next < chips.size() && chips[next]->noteOnTime_ms <= now; ++next) {
        const Kessaro::CChip& chip = *chips[next];
        if (!chip.IsDrumsVisableChip()) continue;
        const EPad pad = EnumConverter::EPadFromChannel(chip.Channel);
        if (game::IsDrumPad(pad)) world.Hit(pad);
    }
}

struct Played {
    std::unique_ptr<scenetest::CanvasSceneWorld> world;
    std::unique_ptr<engine::WindowHost> host;
    engine::Picture picture;
};

// Plays the song on scene `number` to `at_s` and keeps that frame as screenshots/<name>.png.
void PlayAndShoot(Played& p, int number, const char* name, const char* song, const char* chart, double at_s) {
    testsupport::UseOffscreenWithoutDisplay();
    testsupport::TestAppOptions app;
    app.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    app.screenWidth = kWidth;
    app.screenHeight = kHeight;
    p.world = std::make_unique<scenetest::CanvasSceneWorld>(app);
    engine::Runtime& rt = p.world->world->app.Runtime();
    engine::WindowHost::Options o;
    o.window.title = "chipfall canvas scene";
    o.window.width = kWidth;
    o.window.height = kHeight;
    o.window.resizable = false;
    std::string error;
    p.host = engine::WindowHost::Open(rt, o, error);
    if (!p.host) return;
    rt.Loop().SetVSyncCount(0);
    scenetest::RunSettings settings;
    p.world->StartScene(number, DemoSong(p.world->world->app.StorageRoot(), song, chart), settings);
    // The band of the two-drum scene is drawn as built: its sweeps are tested headless.
    if (auto* twoDrums = dynamic_cast<GameScene4*>(GameRun::m_GameScene); twoDrums && twoDrums->m_TopBG) {
        twoDrums->m_TopBG->StopAllCoroutines();
        twoDrums->m_TopBG->SetEnabled(false);
    }
    size_t next = 0;
    while (p.world->Run().LastedTime_ms.load() < at_s * 1000) {
        PlayOnTime(*p.world, next);
        p.world->world->driver.Step(kFrame);
    }
    p.host->RequestScreenshot(testsupport::GlTestWindow::ShotPath(name),
                              [&](bool, const engine::Picture& shot) { p.picture = shot; });
    p.world->world->driver.Step(kFrame);
}

// Shown drum chips whose middle lies on the screen in a coloured pixel.
template <typename Scene>
int ChipsInView(const Scene& scene, const engine::Picture& picture) {
    int n = 0;
    for (const auto& [chip, object] : scene.m_ObjPool.Shown()) {
        if (!chip->IsDrumsVisableChip() || chip->IsFlying) continue;
        const glm::ivec2 at = OnScreen(object->transform().position());
        if (Inside(at) && Saturation(testsupport::PixelAt(picture, at.x, at.y)) > 60) ++n;
    }
    return n;
}

}  // namespace

TEST(CanvasSceneWindow, TheFlatSceneMidSongShowsLanesChipsLightsAndTheScore) {
    Played p;
    PlayAndShoot(p, 2, "canvas-flat", "neon-rush", "neon-rush-extreme.dtx", 9.2);
    if (!p.host) GTEST_SKIP() << "no window here";
    ASSERT_TRUE(p.picture.ok());
    ASSERT_EQ(p.picture.width, kWidth);
    auto& scene = p.world->SceneAs<GameScene2>();
    EXPECT_GT(ChipsInView(scene, p.picture), 2) << "chips in view";
    // The lanes: each lane's strip is lighter than the backdrop beside the lanes, and tinted.
    int lanes = 0;
    for (engine::GameObject* lane : scene.m_LaneListRoot->children()) {
        const glm::ivec2 at = OnScreen(lane->transform().position() + glm::vec3(0, 150, 0));
        if (Light(testsupport::PixelAt(p.picture, at.x, at.y)) > 25) ++lanes;
    }
    EXPECT_EQ(lanes, 8);
    EXPECT_LT(Light(testsupport::PixelAt(p.picture, 5, kHeight / 2)), 50) << "the backdrop";
    // Some lane's light flashes above its judge line.
    int lit = 0;
    for (size_t l = 0; l < scene.m_ChipRoot.size(); ++l) {
        const glm::ivec2 at = OnScreen(scene.m_ChipRoot[l]->transform().position() + glm::vec3(0, 20, 0));
        if (scene.m_TrackLight[l]->isPlaying() && Light(testsupport::PixelAt(p.picture, at.x, at.y)) > 120)
            ++lit;
    }
    EXPECT_GT(lit, 0) << "no lane light";
    // The score is written and drawn: bright pixels in its box.
    EXPECT_NE(scene.m_ScoreNumber->text(), "0");
    const glm::ivec2 score = OnScreen(scene.m_ScoreNumber->transform().position());
    EXPECT_GT(testsupport::CountDiffering(p.picture, score.x - 140, score.y - 25, score.x + 140, score.y + 25,
                                          testsupport::PixelAt(p.picture, 5, score.y), 60),
              30);
}

TEST(CanvasSceneWindow, TheTwoDrumSceneMidSongShowsItsLaneChipsJudgementsAndCounters) {
    Played p;
    PlayAndShoot(p, 4, "canvas-two-drums", "neon-rush", "neon-rush-basic.dtx", 8.4);
    if (!p.host) GTEST_SKIP() << "no window here";
    ASSERT_TRUE(p.picture.ok());
    auto& scene = p.world->SceneAs<GameScene4>();
    EXPECT_GT(ChipsInView(scene, p.picture), 1) << "chips in view";
    // The lane: lit across the screen at its height, unlike the backdrop below it.
    const glm::ivec2 lane = OnScreen(scene.uiLanes.front().self->transform().position());
    int lit = 0;
    for (int x = 0; x < kWidth; x += 8)
        lit += Light(testsupport::PixelAt(p.picture, x, lane.y + 70)) > 30 ? 1 : 0;
    EXPECT_GT(lit, kWidth / 8 / 2) << "the lane";
    // A judgement text shows over the judge point.
    int texts = 0;
    for (const char* judge : {"Judge/perfect", "Judge/good", "Judge/miss"}) {
        const engine::GameObject* text = scene.uiLanes.front().self->Find(judge);
        if (!text || !text->activeInHierarchy()) continue;
        const glm::ivec2 at = OnScreen(text->transform().position());
        if (Light(testsupport::PixelAt(p.picture, at.x, at.y)) > 120) ++texts;
    }
    EXPECT_GT(texts, 0) << "no judgement text shown";
    // Chips have flown into the counters, and the band of cells is drawn across the top.
    EXPECT_NE(scene.m_HitBDSum->text(), "0");
    EXPECT_NE(scene.m_HitSDSum->text(), "0");
    int cells = 0;
    for (int x = 20; x < kWidth; x += 40) cells += Light(testsupport::PixelAt(p.picture, x, 30)) > 40 ? 1 : 0;
    EXPECT_GT(cells, kWidth / 40 / 2) << "the band of cells";
}
