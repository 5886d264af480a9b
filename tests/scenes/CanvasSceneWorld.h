// Play runs on the canvas lane scenes for the scene tests. The start sequence never asks for
// them, so a run is built here the way the sequence builds one, with the scene of the number
// asked for: the main canvas, the run and its chart, the factory's scene and logic, events, start.
#pragma once

#include "scenes/SceneWorld.h"

namespace engine {
class Canvas;
}

namespace scenetest {

class CanvasSceneWorld : public SceneWorld {
public:
    explicit CanvasSceneWorld(testsupport::TestAppOptions app = {});

    // A playing run of the chart on factory scene `number`.
    BaseScene* StartScene(int number, const runtest::ChartBuilder& chart, const RunSettings& settings = {});
    BaseScene* StartScene(int number, const Folder& song, const RunSettings& settings);
    template <typename T>
    T& SceneAs() const {
        auto* scene = dynamic_cast<T*>(GameRun::m_GameScene);
        if (!scene) throw std::runtime_error("the run has not the scene asked for");
        return *scene;
    }
    // Frames until the dispatcher has run what is queued now (two frames: the queue of a frame
    // runs at the start of the next).
    void Settle();
    // The pad sounds the drum logic played since the trace was cleared, as channel numbers.
    std::vector<int> PadSounds() const;

    engine::GameObject* canvas = nullptr;
};

}  // namespace scenetest
