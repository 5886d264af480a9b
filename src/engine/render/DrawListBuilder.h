// Turns the scene into the frame's draw list: one pass per active camera in depth order with the
// renderers of its layers (sorting layer, then sorting order, then back to front), then one pass
// per canvas in sorting order with its graphics in hierarchy order. Reuses the list's storage.
#pragma once

#include "engine/render/DrawList.h"

namespace engine {

class Runtime;

class DrawListBuilder {
public:
    static void Build(Runtime& runtime, DrawList& out);
};

}  // namespace engine
