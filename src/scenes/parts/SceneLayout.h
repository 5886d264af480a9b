// A lane scene's layout made under its root and checked against what the scene looks up in it,
// with the scene's name in the log lines of what is missing.
#pragma once

#include <string_view>
#include <vector>

#include "engine/layout/LayoutValidator.h"

namespace engine {
class GameObject;
}  // namespace engine

class SceneLayout {
public:
    SceneLayout() = delete;

    // The layout made under `root`; null, logged, when it does not load. `scene` names the scene
    // in the log ("the default lane scene").
    static engine::GameObject* Make(engine::GameObject& root, std::string_view layoutName,
                                    std::string_view scene);
    // Logs each path of `needs` the layout lacks; false when any is missing.
    static bool Check(const engine::GameObject& layout, const std::vector<engine::LayoutRequirement>& needs,
                      std::string_view scene);
};
