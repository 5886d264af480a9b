// Play runs on the real lane scenes for the scene tests: the run world of the game tests
// (recording screens, sound and online side, the sample rules, the frame driver) with the lane
// scenes installed, the start sequence run to its end, and the scene at hand.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game/ChartBuilder.h"
#include "game/GameRun.h"
#include "game/RunFakes.h"
#include "scenes/GameScene1.h"
#include "scenes/GameScene3.h"
#include "scenes/LaneScenes.h"

namespace scenetest {

struct RunSettings {
    int lanes = 8;
    bool touch = false;
    bool perspective = true;
    int difficulty = 0;  // above 0: the spline track
    bool autoPlay = false;
    bool showLaneLines = true;
    bool showMask = true;
    bool mute = true;
    float scrollSpeed = 2;
};

class SceneWorld {
public:
    explicit SceneWorld(testsupport::TestAppOptions app = {});
    ~SceneWorld();

    // Starts the chart through the start sequence and steps until it plays; the scene is then
    // GameRun::m_GameScene.
    GameScene3& Start(const runtest::ChartBuilder& chart, const RunSettings& settings = {});
    GameScene3& Start(const Folder& song, const RunSettings& settings);
    GameScene3& Scene() const;
    // The same with the game style of the spline lane scene; the scene is then GameScene1.
    GameScene1& StartSpline(const runtest::ChartBuilder& chart, const RunSettings& settings = {});
    GameScene1& StartSpline(const Folder& song, const RunSettings& settings);
    GameScene1& SplineScene() const;
    GameRun& Run() const { return *GameRun::m_Run; }
    // The chip of the song's list at that index.
    Kessaro::CChip& Chip(size_t index) const;
    // The first chip of that channel, or null.
    Kessaro::CChip* FirstChip(Kessaro::EChannel channel) const;

    // Frames of at most 10 ms until the run's clock reads exactly t_ms.
    void StepToTime(double t_ms);
    // Some line of the log holds the text.
    bool LogHas(std::string_view part) const;
    // A judged hit on the pad at the run clock now, as the logic hands it to the scene.
    void Hit(EPad pad);

    // The settings, then the start sequence until the run plays.
    void Begin(const Folder& song, const RunSettings& settings);

    std::unique_ptr<runtest::RunWorld> world;
    LaneScenes lanes;
};

}  // namespace scenetest
