// Making and checking a lane scene's layout.
#include "scenes/parts/SceneLayout.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/layout/LayoutLibrary.h"

// Instantiates a named layout beneath a root and checks that the paths a scene needs can be found
// in it, logging what fails. Make returns null when the layout did not load, so its result has to
// be tested before it goes to Check, which takes a reference.
engine::GameObject* SceneLayout::Make(engine::GameObject& root, std::string_view layoutName,
                                      std::string_view scene) {
    engine::GameObject* layout = root.runtime().Layouts().Instantiate(layoutName, &root);
    if (!layout)
        engine::Log::Error("The " + std::string(scene) + " cannot be built: its layout did not load");
    return layout;
}

bool SceneLayout::Check(const engine::GameObject& layout, const std::vector<engine::LayoutRequirement>& needs,
                        std::string_view scene) {
    bool complete = true;
    for (const auto& need : needs) {
        // A miss does not end the loop, so one call logs all the missing paths.
        if (layout.Find(need.path)) continue;
        engine::Log::Error("The " + std::string(scene) + "'s layout lacks " + need.path);
        complete = false;
    }
    return complete;
}
