// Placing a part's layout needs under its path.
#include "ui/framework/LayoutNeeds.h"

#include <string>

namespace ui {

Needs Under(std::string_view path, const Needs& needs) {
    Needs placed;
    placed.reserve(needs.size());
    for (const auto& need : needs) {
        std::string full(path);
        if (!need.path.empty()) full += "/" + need.path;
        placed.push_back({full, need.component});
    }
    return placed;
}

void Append(Needs& to, const Needs& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace ui
