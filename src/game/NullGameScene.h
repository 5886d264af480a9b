// The null drum-lane scene: it takes the run's lanes and answers what kind of scene its factory
// number stands for, and draws and keeps nothing, so a run of any length costs it no memory. The
// scene factory gives it to drum runs while no lane scene is installed (the headless program).
#pragma once

#include "game/BaseGameScene.h"

class NullGameScene : public BaseGameScene {
public:
    // The factory's scene number it stands for (1 to 5).
    explicit NullGameScene(int sceneNumber = 3) : m_SceneNumber(sceneNumber) {}
    int SceneNumber() const { return m_SceneNumber; }

    void Init(BaseGameLogic* logic) override;
    // Scene 1 is the spline lane scene: no reverse-scroll view and no write mode there.
    bool IsSplineLaneScene() const override { return m_SceneNumber == 1; }

private:
    const int m_SceneNumber;
};
