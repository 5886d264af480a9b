// The base of every play scene: a component on the root object of a scene. Every operation does
// nothing here, except LoadSkin, which takes one frame.
#pragma once

#include <string>

#include "engine/GameObject.h"
#include "engine/Task.h"

class BaseGameLogic;

class BaseScene : public engine::Component {
public:
    virtual void Init(BaseGameLogic* logic) { m_Logic = logic; }
    virtual void Show() {}
    virtual void Hide() {}
    virtual void Destroy() {}
    virtual void _FixedUpdate() {}
    virtual void _Update() {}
    virtual void On3D(bool /*perspective*/) {}
    virtual void OnShowMask() {}
    virtual void OnTest(bool /*value*/) {}
    // Runs across frames; the start sequence waits for its end.
    virtual engine::Task LoadSkin(std::string skinName, std::string keyNumber);
    // The end of a touch run's start: a scene that zoomed its camera for the curtain restores it.
    virtual void ComeDown() {}

    // The current run's scene pointer must not outlive the scene's object.
    void OnDestroy() override;

    // The logic that drives this scene; set by Init.
    BaseGameLogic* m_Logic = nullptr;
};
