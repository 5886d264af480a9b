// The default lane scene in a real window (Xvfb, else SDL's offscreen driver): a demo song played
// on the fake clock by a scripted drummer (mostly on time, some late, some left out), in the
// straight and the spline track with 8, 5 and 3 lanes. Mid-song the frame is kept as a picture
// (build/screenshots/) and checked: the track, a chip in view and a judgement text are on screen
// where the cameras put them.
#include <gtest/gtest.h>

#include <filesystem>
#include <glm/geometric.hpp>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/scene/Camera.h"
#include "engine/window/WindowHost.h"
#include "game/GameLogic.h"
#include "game/HitJudgement.h"
#include "library/Folder.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/SpCtrl.h"
#include "support/GlTestWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFrame = 1.0 / 60;

// A demo song made by the build, copied into the test's storage.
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

// Plays every drum chip of an open lane on its pad: most on time, every seventh chip off the
// hi-hat 45 ms late (a Good), and, when asked, every eleventh not at all (a Miss).
class Drummer {
public:
    explicit Drummer(bool misses) : m_Misses(misses) {}

    void Play(scenetest::SceneWorld& world) {
        GameRun& run = world.Run();
        const double now = run.LastedTime_ms.load();
        const auto& chips = run.songFile.listChip;
        for (; m_Next < chips.size() && chips[m_Next]->noteOnTime_ms <= now + 200; ++m_Next) {
            const Kessaro::CChip& chip = *chips[m_Next];
            if (!chip.IsDrumsVisableChip()) continue;
            const EPad pad = EnumConverter::EPadFromChannel(chip.Channel);
            const ELane lane = EnumConverter::LaneFromChannel(chip.Channel);
            if (!game::IsDrumPad(pad) ||
                std::find(run.openLanes.begin(), run.openLanes.end(), lane) == run.openLanes.end()) {
                continue;
            }
            const int n = m_Count++;
            if (m_Misses && n % 11 == 5) continue;
            const double late = n % 7 == 3 && lane != ELane::HH ? 45 : 0;
            m_Due.push_back({chip.noteOnTime_ms + late, pad});
        }
        for (auto it = m_Due.begin(); it != m_Due.end();) {
            if (it->first > now) {
                ++it;
                continue;
            }
            world.Hit(it->second);
            it = m_Due.erase(it);
        }
    }

private:
    bool m_Misses;
    size_t m_Next = 0;
    int m_Count = 0;
    std::vector<std::pair<double, EPad>> m_Due;
};

struct Shot {
    const char* name;
    int lanes;
    int difficulty;  // above 0: the spline track
    const char* song;
    const char* chart;
    double at_s;  // of play time
};

// Brightness of a pixel, and how far its colour is from grey.
int Light(testsupport::Rgb c) { return std::max({c.r, c.g, c.b}); }
int Saturation(testsupport::Rgb c) { return Light(c) - std::min({c.r, c.g, c.b}); }

void PlayAndShoot(const Shot& shot) {
    SCOPED_TRACE(shot.name);
    testsupport::UseOffscreenWithoutDisplay();
    testsupport::TestAppOptions app;
    app.dataFolder = CHIPFALL_BUILD_DATA_DIR;
    app.screenWidth = kWidth;
    app.screenHeight = kHeight;
    scenetest::SceneWorld world(app);
    engine::Runtime& rt = world.world->app.Runtime();
    engine::WindowHost::Options o;
    o.window.title = "chipfall lane scene";
    o.window.width = kWidth;
    o.window.height = kHeight;
    o.window.resizable = false;
    std::string error;
    auto host = engine::WindowHost::Open(rt, o, error);
    if (!host) GTEST_SKIP() << "no window here: " << error;
    rt.Loop().SetVSyncCount(0);

    scenetest::RunSettings settings;
    settings.lanes = shot.lanes;
    settings.difficulty = shot.difficulty;
    GameScene3& scene =
        world.Start(DemoSong(world.world->app.StorageRoot(), shot.song, shot.chart), settings);
    if (scene.m_SplineCtrl) scene.m_SplineCtrl->Random().seed(7);
    Drummer drummer(shot.difficulty == 0);
    bool fever = false;
    while (world.Run().LastedTime_ms.load() < shot.at_s * 1000) {
        drummer.Play(world);
        world.world->driver.Step(kFrame);
        // On the spline track the gauge is filled at once: the fever's wobble takes its time.
        if (shot.difficulty > 0 && !fever && world.Run().LastedTime_ms.load() > 2000) {
            auto* logic = dynamic_cast<GameLogic*>(&world.Run().Logic(LogicType::Game));
            ASSERT_NE(logic, nullptr);
            logic->CalcPower(PowerGauge::kFull);
            ASSERT_TRUE(logic->IsFever());
            fever = true;
        }
    }
    engine::Picture picture;
    host->RequestScreenshot(testsupport::GlTestWindow::ShotPath("lanes-" + std::string(shot.name)),
                            [&](bool, const engine::Picture& p) { picture = p; });
    drummer.Play(world);
    world.world->driver.Step(kFrame);
    ASSERT_TRUE(picture.ok());
    ASSERT_EQ(picture.width, kWidth);

    // Where a point of the scene lands on the screen, rows counted from the top.
    const engine::Camera& camera = *scene.m_Camera1;
    const auto onScreen = [&](const glm::vec3& world) {
        const glm::vec3 p = camera.WorldToScreenPoint(world);
        return glm::ivec2(static_cast<int>(p.x), kHeight - 1 - static_cast<int>(p.y));
    };
    // The track: along the judge line's row most of the track's width is lit (the line, the pads),
    // while the backdrop beside the track is dark.
    const glm::vec3 judgeAt = scene.judgeLine->transform().position();
    const glm::ivec2 left = onScreen(judgeAt - glm::vec3(scene.m_BarLineWidth / 2, 0, 0));
    const glm::ivec2 right = onScreen(judgeAt + glm::vec3(scene.m_BarLineWidth / 2, 0, 0));
    int lit = 0;
    for (int x = left.x; x < right.x; ++x)
        lit += Light(testsupport::PixelAt(picture, x, left.y)) > 150 ? 1 : 0;
    EXPECT_GT(lit, (right.x - left.x) / 3) << "the judge line";
    EXPECT_LT(Light(testsupport::PixelAt(picture, 10, kHeight / 3)), 60) << "the backdrop";
    // A chip in view: some shown drum chip lies on the screen with its lane's colour there.
    int chipsOnScreen = 0;
    for (const auto& [chip, object] : scene.m_ObjPool.Shown()) {
        if (!chip->IsDrumsVisableChip() || chip->DistanceFromBar < 1 || chip->DistanceFromBar > 6) continue;
        const glm::ivec2 at = onScreen(object->transform().position());
        if (at.x < 0 || at.y < 0 || at.x >= kWidth || at.y >= kHeight) continue;
        if (Saturation(testsupport::PixelAt(picture, at.x, at.y)) > 60) ++chipsOnScreen;
    }
    EXPECT_GT(chipsOnScreen, 0) << "no chip in view";
    // A judgement text shows over some lane.
    int texts = 0;
    for (const UILane& lane : scene.uiLanes) {
        for (const char* judge : {"Judge/perfect", "Judge/good", "Judge/miss"}) {
            const engine::GameObject* text = lane.self->Find(judge);
            if (!text || !text->activeInHierarchy()) continue;
            const glm::ivec2 at = onScreen(text->transform().position());
            if (Light(testsupport::PixelAt(picture, at.x, at.y)) > 120) ++texts;
        }
    }
    EXPECT_GT(texts, 0) << "no judgement text shown";
    EXPECT_EQ(scene.IsSplineTrack(), shot.difficulty > 0);
}

}  // namespace

TEST(LaneSceneWindow, StraightTrackMidSong) {
    for (const Shot& shot : {Shot{"straight-8", 8, 0, "neon-rush", "neon-rush-extreme.dtx", 9.2},
                             Shot{"straight-5", 5, 0, "morning-groove", "morning-groove.dtx", 8.6},
                             Shot{"straight-3", 3, 0, "neon-rush", "neon-rush-basic.dtx", 7.4}}) {
        PlayAndShoot(shot);
    }
}

TEST(LaneSceneWindow, SplineTrackMidSongInFever) {
    for (const Shot& shot : {Shot{"spline-8", 8, 1, "neon-rush", "neon-rush-extreme.dtx", 13.3},
                             Shot{"spline-5", 5, 1, "neon-rush", "neon-rush-extreme.dtx", 14.1},
                             Shot{"spline-3", 3, 1, "neon-rush", "neon-rush-extreme.dtx", 15.2}}) {
        PlayAndShoot(shot);
    }
}
