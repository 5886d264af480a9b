// The scene tests' run world.
#include "scenes/SceneWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "charts/CChip.h"
#include "core/LocalConfig.h"
#include "game/RunServices.h"

namespace scenetest {

// The services keep a pointer to the lanes member, so this object has to outlive every run started
// through it. The cast names which service the lanes are installed as.
SceneWorld::SceneWorld(testsupport::TestAppOptions app) {
    world = std::make_unique<runtest::RunWorld>(std::move(app));
    RunServices::Install(static_cast<IRunScenes*>(&lanes));
}

// The lanes are uninstalled first, so no service points at them while things are torn down. The
// world is then reset by hand because lanes is declared after it and would otherwise be destroyed
// before it.
SceneWorld::~SceneWorld() {
    RunServices::Install(static_cast<IRunScenes*>(nullptr));
    world.reset();
}

GameScene3& SceneWorld::Start(const runtest::ChartBuilder& chart, const RunSettings& s) {
    return Start(chart.Write(world->SongDir()), s);
}

GameScene1& SceneWorld::StartSpline(const runtest::ChartBuilder& chart, const RunSettings& s) {
    return StartSpline(chart.Write(world->SongDir()), s);
}

GameScene1& SceneWorld::StartSpline(const Folder& song, const RunSettings& s) {
    // Begin does not write the game style, so it stays at 1 for later runs until a caller sets it
    // back.
    LocalConfig::gameStyle = 1;
    Begin(song, s);
    return SplineScene();
}

GameScene1& SceneWorld::SplineScene() const {
    auto* scene = dynamic_cast<GameScene1*>(GameRun::m_GameScene);
    if (!scene) throw std::runtime_error("the run has no spline lane scene");
    return *scene;
}

GameScene3& SceneWorld::Start(const Folder& song, const RunSettings& s) {
    Begin(song, s);
    return Scene();
}

void SceneWorld::Begin(const Folder& song, const RunSettings& s) {
    // Every setting is written before the run is entered, so the start sequence already sees the
    // values of this run.
    LocalConfig::laneNumber = s.lanes;
    LocalConfig::bTouch = s.touch;
    LocalConfig::b3D = s.perspective;
    LocalConfig::gameDifficulty = s.difficulty;
    LocalConfig::bAutoPlay = s.autoPlay;
    LocalConfig::isShowLaneLine = s.showLaneLines;
    LocalConfig::isShowBgMask = s.showMask;
    LocalConfig::scrollSpeed = s.scrollSpeed;
    LocalConfig::bMute = s.mute;
    GameRunConfig options(song);
    // A failed start is recorded without stopping here; Scene or SplineScene then throws if the
    // run has no scene of the expected type.
    EXPECT_TRUE(GameRun::EnterGameScene(options));
    EXPECT_TRUE(world->driver.StepUntil(
        [] {
            return !GameRun::IsStarting() && GameRun::m_Run &&
                   GameRun::m_Run->GetGameState() == GameState::Playing;
        },
        5.0));
}

GameScene3& SceneWorld::Scene() const {
    auto* scene = dynamic_cast<GameScene3*>(GameRun::m_GameScene);
    if (!scene) throw std::runtime_error("the run has no default lane scene");
    return *scene;
}

Kessaro::CChip& SceneWorld::Chip(size_t index) const { return *Run().songFile.listChip.at(index); }

Kessaro::CChip* SceneWorld::FirstChip(Kessaro::EChannel channel) const {
    for (const auto& c : Run().songFile.listChip) {
        if (c->Channel == channel) return c.get();
    }
    return nullptr;
}

void SceneWorld::StepToTime(double t_ms) {
    // The bound turns a clock that stands still, such as a paused run's, into a test failure
    // instead of an endless loop.
    for (int guard = 0; guard < 100000; ++guard) {
        const double gap = t_ms - Run().LastedTime_ms.load();
        if (gap <= 1e-7) return;
        // The last step is cut to the remaining gap: 25 ms ahead is stepped as 10, 10 and 5. A
        // time already passed returns at once without a frame.
        world->driver.Step(std::min(gap, 10.0) / 1000.0);
    }
    ADD_FAILURE() << "the run clock does not move";
}

bool SceneWorld::LogHas(std::string_view part) const {
    const auto lines = world->app.LogCapture().Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return line.text.find(part) != std::string::npos; });
}

// Goes straight to the run's pad handler, so no input device or key binding takes part.
void SceneWorld::Hit(EPad pad) {
    STInputEvent e;
    e.Pad = pad;
    e.Velocity = 100;
    Run().OnPadEvent(EInputDevice::Keyboard, 0, e);
}

}  // namespace scenetest
