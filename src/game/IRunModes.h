// Where a play run gets what the piano and staff modes build: the piano logic and scene, the
// notation logic and its panel. Nothing until those modes install themselves (RunServices): a
// piano song then plays with a bare logic and a bare scene, and a drum song has no notation.
#pragma once

#include <memory>

namespace engine {
class Component;
class GameObject;
}  // namespace engine
class BaseGameLogic;
class BaseScene;
class GameRun;

class IRunModes {
public:
    virtual ~IRunModes() = default;

    // Null: the run keeps a bare logic of its own.
    virtual std::shared_ptr<BaseGameLogic> CreatePianoLogic(GameRun& /*run*/) { return nullptr; }
    // Adds the piano scene to the object; null: a bare scene is added instead.
    virtual BaseScene* CreatePianoScene(engine::GameObject& /*root*/) { return nullptr; }
    // The notation logic of a drum run (it implements IStaffLogic); null: none.
    virtual std::shared_ptr<BaseGameLogic> CreateStaffLogic(GameRun& /*run*/) { return nullptr; }
    // The notation panel the notation logic drives.
    virtual engine::Component* StaffPanel() { return nullptr; }
};
