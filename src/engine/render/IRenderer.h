// Draws one frame's draw list. The GL renderer draws it to the window; the null renderer only
// records what it was given.
#pragma once

#include "engine/render/DrawList.h"

namespace engine {

class IRenderer {
public:
    virtual ~IRenderer() = default;
    virtual void Render(const DrawList& list) = 0;
};

}  // namespace engine
