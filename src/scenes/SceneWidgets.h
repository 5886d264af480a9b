// The in-scene widgets' pieces, "Prefab/GameScene/SceneWidgets": a combo billboard with the two
// cameras it follows, a digit number with its digit template and pictures, and touch pads named
// by their pad numbers. A copy made here carries the working components.
#pragma once

#include <vector>

#include "engine/layout/LayoutValidator.h"

namespace engine {
class GameObject;
}
class ComboScript;
class ScoreAnim;
class EventTouch;

class SceneWidgets {
public:
    static constexpr const char* kLayout = "Prefab/GameScene/SceneWidgets";
    static const std::vector<engine::LayoutRequirement>& LayoutNeeds();

    // A copy under `parent` with its components; null (logged) when the layout does not load.
    static SceneWidgets Create(engine::GameObject* parent);

    engine::GameObject* root = nullptr;
    ComboScript* billboard = nullptr;
    ScoreAnim* digits = nullptr;
    std::vector<EventTouch*> pads;
};
