// Where a drum run gets its lane scene. The lane scenes install themselves here (RunServices) once
// they exist; until then, and whenever none is installed, a drum run plays on the null scene.
#pragma once

namespace engine {
class GameObject;
}
class BaseGameScene;

class IRunScenes {
public:
    virtual ~IRunScenes() = default;

    // Adds the lane scene of that factory number (1 to 5) to the object; null: the null scene
    // (NullGameScene) is added instead.
    virtual BaseGameScene* CreateLaneScene(int /*number*/, engine::GameObject& /*root*/) { return nullptr; }
};
