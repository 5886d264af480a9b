// The spline lane scene in a real window (Xvfb, else SDL's offscreen driver): a demo song played
// on the fake clock by a scripted drummer (mostly on time, some late, some left out) with 8 and 5
// lanes. Mid-song the frame is kept as a picture (build/screenshots/) and checked: the judge line
// across the lanes, the lane lines up the bent track, a chip in view and a judgement text are on
// screen where the camera puts them.
#include <gtest/gtest.h>

#include <filesystem>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/spline/Spline.h"
#include "engine/window/WindowHost.h"
#include "game/HitJudgement.h"
#include "library/Folder.h"
#include "scenes/SceneWorld.h"
#include "scenes/parts/SineLine.h"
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

// Hits every drum chip of an open lane on its pad: every seventh 45 ms late (a Good, not on the
// hi-hat), every eleventh not at all (a Miss).
class Drummer {
public:
    void Play(scenetest::SceneWorld& world) {
        GameRun& run = world.Run();
        const double now = run.LastedTime_ms.load();
        const auto& chips = run.songFile.listChip;
        for (; m_Next < chips.size() && chips[m_Next]->noteOnTime_ms <= now + 200; ++m_Next) {
            const Kessaro::CChip& chip = *chips[m_Next];
            const EPad pad = EnumConverter::EPadFromChannel(chip.Channel);
            const ELane lane = EnumConverter::LaneFromChannel(chip.Channel);
            if (!chip.IsDrumsVisableChip() || !game::IsDrumPad(pad) ||
                std::find(run.openLanes.begin(), run.openLanes.end(), lane) == run.openLanes.end()) {
                continue;
            }
            const int n = m_Count++;
            if (n % 11 == 5) continue;
            m_Due.push_back({chip.noteOnTime_ms + (n % 7 == 3 && lane != ELane::HH ? 45 : 0), pad});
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
    size_t m_Next = 0;
    int m_Count = 0;
    std::vector<std::pair<double, EPad>> m_Due;
};

int Light(testsupport::Rgb c) { return std::max({c.r, c.g, c.b}); }
int Saturation(testsupport::Rgb c) { return Light(c) - std::min({c.r, c.g, c.b}); }

struct Shot {
    const char* name;
    int lanes;
    double at_s;
};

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
    o.window.title = "chipfall spline lane scene";
    o.window.width = kWidth;
    o.window.height = kHeight;
    o.window.resizable = false;
    std::string error;
    auto host = engine::WindowHost::Open(rt, o, error);
    if (!host) GTEST_SKIP() << "no window here: " << error;
    rt.Loop().SetVSyncCount(0);

    scenetest::RunSettings settings;
    settings.lanes = shot.lanes;
    GameScene1& scene = world.StartSpline(
        DemoSong(world.world->app.StorageRoot(), "neon-rush", "neon-rush-extreme.dtx"), settings);
    Drummer drummer;
    while (world.Run().LastedTime_ms.load() < shot.at_s * 1000) {
        drummer.Play(world);
        world.world->driver.Step(kFrame);
    }
    engine::Picture picture;
    host->RequestScreenshot(testsupport::GlTestWindow::ShotPath("lanes-curve-" + std::string(shot.name)),
                            [&](bool, const engine::Picture& p) { picture = p; });
    drummer.Play(world);
    world.world->driver.Step(kFrame);
    ASSERT_TRUE(picture.ok());
    ASSERT_EQ(picture.width, kWidth);

    const engine::Camera& camera = *scene.m_Camera1;
    const auto onScreen = [&](const glm::vec3& p) {
        const glm::vec3 s = camera.WorldToScreenPoint(p);
        return glm::ivec2(static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y));
    };
    const auto inside = [](glm::ivec2 at) {
        return at.x >= 0 && at.y >= 0 && at.x < kWidth && at.y < kHeight;
    };
    // The brightest pixel within a few of a point.
    const auto lightNear = [&](glm::ivec2 at, int reach) {
        int best = 0;
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const glm::ivec2 p = at + glm::ivec2(dx, dy);
                if (inside(p)) best = std::max(best, Light(testsupport::PixelAt(picture, p.x, p.y)));
            }
        }
        return best;
    };

    // The judge line spans the eight slots: most of its row between the outer lanes is lit.
    const glm::vec3 judgeAt = scene.judgeLine->transform().position();
    const glm::ivec2 left = onScreen(judgeAt - glm::vec3(3.5f, 0, 0));
    const glm::ivec2 right = onScreen(judgeAt + glm::vec3(3.5f, 0, 0));
    ASSERT_LT(left.x, right.x);
    int lit = 0;
    for (int x = left.x; x < right.x; ++x)
        lit += Light(testsupport::PixelAt(picture, x, left.y)) > 150 ? 1 : 0;
    EXPECT_GT(lit, (right.x - left.x) / 3) << "the judge line";
    EXPECT_LT(Light(testsupport::PixelAt(picture, 10, kHeight / 3)), 60) << "the backdrop";
    // The lane lines follow the curve: points far up it, where it has turned, are lit on screen,
    // and the curve's far end stands away from its near end sideways.
    int linePoints = 0, lineSamples = 0;
    for (const SineLine* l : scene.m_SineLines) {
        const engine::LineRenderer& r = *l->lineRenderer;
        for (size_t k = 40; k < 80 && k < r.positionCount(); k += 10) {
            const glm::ivec2 at = onScreen(r.gameObject().transform().TransformPoint(r.GetPosition(k)));
            if (!inside(at)) continue;
            ++lineSamples;
            if (lightNear(at, 2) > 90) ++linePoints;
        }
    }
    EXPECT_GT(lineSamples, 0);
    EXPECT_GT(linePoints, lineSamples / 2) << "the lane lines up the curve";
    const glm::ivec2 nearEnd =
        onScreen(scene.m_Spline->transform().TransformPoint(scene.samples.front().location));
    const glm::ivec2 farEnd =
        onScreen(scene.m_Spline->transform().TransformPoint(scene.samples.back().location));
    EXPECT_GT(std::abs(farEnd.x - nearEnd.x), kWidth / 20) << "the track bends";
    EXPECT_LT(farEnd.y, nearEnd.y) << "and climbs into the picture";
    // A chip in view with its lane's colour there.
    int chipsOnScreen = 0;
    for (const auto& [chip, object] : scene.m_ObjPool.Shown()) {
        if (!chip->IsDrumsVisableChip() || chip->DistanceFromBar < 1 || chip->DistanceFromBar > 10) continue;
        const glm::ivec2 at = onScreen(object->transform().position());
        if (inside(at) && Saturation(testsupport::PixelAt(picture, at.x, at.y)) > 60) ++chipsOnScreen;
    }
    EXPECT_GT(chipsOnScreen, 0) << "no chip in view";
    // A judgement text over some lane.
    int texts = 0;
    for (engine::GameObject* lane : scene.judgeTextRoot->children()) {
        for (const char* judge : {"perfect", "good", "miss"}) {
            const engine::GameObject* text = lane->Find(judge);
            if (!text || !text->activeInHierarchy()) continue;
            if (lightNear(onScreen(text->transform().position()), 1) > 120) ++texts;
        }
    }
    EXPECT_GT(texts, 0) << "no judgement text shown";
}

}  // namespace

TEST(SplineSceneWindow, CurvedTrackMidSong) {
    for (const Shot& shot : {Shot{"8", 8, 13.3}, Shot{"5", 5, 14.1}}) PlayAndShoot(shot);
}
