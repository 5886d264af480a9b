// What a screen's set-up looks up in its layout, in the form the layout check reads. Each screen
// lists its needs next to its paths; a part made from a child of the layout (a template, a bar)
// lists its own, which the screen places under that child's path.
#pragma once

#include <string_view>
#include <vector>

#include "engine/layout/LayoutValidator.h"

namespace ui {

using Needs = std::vector<engine::LayoutRequirement>;

// `needs` of a part whose root is the layout's child at `path`.
Needs Under(std::string_view path, const Needs& needs);
// `more` after the needs already in `to`.
void Append(Needs& to, const Needs& more);

}  // namespace ui
