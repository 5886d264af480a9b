// The base of every drum-lane scene: showing, moving and hiding chips, effects, flip, view mode
// and hits, on top of the scene operations. Every operation does nothing here.
#pragma once

#include <vector>

#include "charts/ELane.h"
#include "core/EInputDevice.h"
#include "game/BaseScene.h"
#include "game/GameViewMode.h"
#include "game/HitEvent.h"

namespace Kessaro {
class CChip;
}
class GameRun;

class BaseGameScene : public BaseScene {
public:
    BaseGameScene();

    virtual void CreateChipGameObject(Kessaro::CChip& /*chip*/) {}
    virtual void MoveChipGameObject(Kessaro::CChip& /*chip*/) {}
    virtual void DestoryChipGameObject(Kessaro::CChip& /*chip*/) {}
    virtual void ResetAllChipsGameObjectPos() {}
    virtual void DestoryAllChipsGameObject() {}
    // The song's fill-in chips.
    virtual void CreateEffects(const std::vector<Kessaro::CChip*>& /*fillIns*/) {}
    virtual void PlayEffect(Kessaro::CChip& /*chip*/) {}
    virtual void Flip(bool /*flip*/) {}
    // May come on an input thread (a fever start inside a judgement): a scene that touches its
    // objects here queues the work on the main thread.
    virtual void OnChangeGameViewMode(GameViewMode /*mode*/, bool /*fever*/, float /*duration_s*/) {}
    virtual void OnHitEvent(EInputDevice /*type*/, HitEvent /*hit*/) {}
    // The spline lane scene answers true: it has no reverse-scroll view and no write mode.
    virtual bool IsSplineLaneScene() const { return false; }

    // The run of the logic the scene was given; null before Init and after the run is gone.
    GameRun* Run() const;
    bool LaneIsOpen(ELane lane) const;

    // The lanes shown, left to right: all eight until Init takes the run's lane set.
    std::vector<ELane> openLanes;
    // From the scene's layout; the skin loader replaces their pictures.
    std::vector<engine::GameObject*> noteTemp;  // by note template id
    std::vector<engine::GameObject*> m_Pads;    // by ELane, eight
    std::vector<engine::GameObject*> m_Pads_R;  // the opponent's track (versus scene only)
    engine::GameObject* judgeLine = nullptr;
    engine::GameObject* judgeLineChild = nullptr;
    engine::GameObject* judgeLine_R = nullptr;
    engine::GameObject* judgeLineChild_R = nullptr;
};
