// The base of every play logic (drum, piano, notation). Every operation does nothing here, so a
// bare logic is a valid one: a run fills both of its slots with bare logics until the start
// sequence replaces them, and a slot the song does not use still answers every call.
#pragma once

#include <memory>

#include "core/EInputDevice.h"
#include "core/EPad.h"
#include "core/STInputEvent.h"
#include "game/GameViewMode.h"

namespace engine {
class Component;
}
namespace Kessaro {
class CChip;
}
class GameRun;

class BaseGameLogic : public std::enable_shared_from_this<BaseGameLogic> {
public:
    // A bare logic belongs to no run.
    BaseGameLogic() = default;
    // A derived logic names its run here, before any scene's Init reads it.
    explicit BaseGameLogic(GameRun* run) : m_Run(run) {}
    virtual ~BaseGameLogic() = default;
    BaseGameLogic(const BaseGameLogic&) = delete;
    BaseGameLogic& operator=(const BaseGameLogic&) = delete;

    // The view this logic drives: a scene, or for the notation logic the notation panel.
    virtual void Init(engine::Component* /*view*/, float /*scrollSpeed*/) {}
    virtual void Destroy() {}
    virtual void OnChangeGameViewMode(GameViewMode /*mode*/) {}
    virtual void On3D(bool /*perspective*/) {}
    virtual void OnTest() {}
    virtual void ShowPanel() {}
    virtual void HidePanel() {}
    virtual void _FixedUpdate() {}
    virtual void _Update() {}
    virtual void GameStart() {}
    virtual void GamePause(bool /*pause*/) {}
    virtual void GameStop() {}
    virtual void Settlement() {}
    // May come on an input device's thread. arrival_ms: the unscaled clock when the hit arrived
    // (STInputEvent::ArrivalTime_ms), by which it is timed; negative: when it is judged.
    virtual void OnPadEvent(EInputDevice /*type*/, int /*deviceId*/, EPad /*pad*/, double /*timeStamp_ms*/,
                            int /*velocity*/, double /*arrival_ms*/) {}
    virtual void OnMidiEvent(EInputDevice /*type*/, int /*deviceId*/, STInputEvent /*event*/) {}
    // The chip at that index of the song's list, or null.
    virtual Kessaro::CChip* GetChipFromDtxList(int /*index*/) { return nullptr; }

    // The run this logic belongs to; null for a bare logic. The run owns its logics, so it
    // outlives them.
    GameRun* m_Run = nullptr;
};
