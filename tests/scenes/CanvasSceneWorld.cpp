// The canvas scene tests' run world.
#include "scenes/CanvasSceneWorld.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/LocalConfig.h"
#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/RectTransform.h"

namespace scenetest {

// Builds the main canvas that StartScene's scene needs. FlatSceneTest expects the scene's layout
// directly under this object, ahead of the Screen child made below.
CanvasSceneWorld::CanvasSceneWorld(testsupport::TestAppOptions app) : SceneWorld(std::move(app)) {
    auto& rt = world->app.Runtime();
    canvas = &rt.CreateObject("MainCanvas");
    canvas->SetTag("MainCanvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    // A screen made before the run: the scene goes beneath it.
    rt.CreateObject("Screen", canvas).AddComponent<engine::RectTransform>();
}

// Writes the chart into the world's song directory and passes the resulting song to the overload
// below, so both kinds of start share one path.
BaseScene* CanvasSceneWorld::StartScene(int number, const runtest::ChartBuilder& chart,
                                        const RunSettings& s) {
    return StartScene(number, chart.Write(world->SongDir()), s);
}

BaseScene* CanvasSceneWorld::StartScene(int number, const Folder& song, const RunSettings& s) {
    // These settings are static and outlive the world, so each one is written on every start,
    // before the run and its scene are built.
    LocalConfig::laneNumber = s.lanes;
    LocalConfig::bTouch = s.touch;
    LocalConfig::b3D = s.perspective;
    LocalConfig::bAutoPlay = s.autoPlay;
    LocalConfig::scrollSpeed = s.scrollSpeed;
    LocalConfig::bMute = s.mute;
    GameRunConfig options(song);
    auto run = std::make_shared<GameRun>(options);
    // The static pointer keeps the run alive after this function returns; a test that wants it
    // gone must reset it.
    GameRun::m_Run = run;
    run->Init();
    GameRun::m_GameScene = GameRun::CreateGameScene(number, *run, options);
    run->RegeisterEvents(run->instrumentType);
    run->GameStart();
    // On a timeout this marks the test failed but does not stop it, and the scene is still
    // returned.
    EXPECT_TRUE(world->driver.StepUntil(
        [] { return GameRun::m_Run && GameRun::m_Run->GetGameState() == GameState::Playing; }, 5.0));
    // One frame drawn: the canvas has laid the scene out.
    world->driver.Step();
    return GameRun::m_GameScene;
}

void CanvasSceneWorld::Settle() {
    world->driver.Step(0.01);
    world->driver.Step(0.01);
}

std::vector<int> CanvasSceneWorld::PadSounds() const {
    std::vector<int> out;
    for (const std::string& line : world->trace.Starting("Sound.PlayDrumPad")) {
        // The third word of a trace line is the channel: "Sound.PlayDrumPad 5 18" gives 18. A line
        // without its numbers gives 0.
        std::istringstream words(line);
        std::string call;
        int wav = 0, channel = 0;
        words >> call >> wav >> channel;
        out.push_back(channel);
    }
    return out;
}

}  // namespace scenetest
