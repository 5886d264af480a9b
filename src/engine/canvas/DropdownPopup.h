// The open list of a dropdown, on the object that holds it over the canvas: a transparent
// blocker that closes the list when clicked, and the copy of the dropdown's template with its
// items, scrolled inside the list when they do not all fit. It links back to its dropdown so that
// whichever of the two goes first lets the other know.
#pragma once

#include <vector>

#include "engine/GameObject.h"

namespace engine {

class Dropdown;
class RectTransform;
class ScrollRect;
class Toggle;

class DropdownPopup : public Component {
public:
    ~DropdownPopup() override;
    void OnDestroy() override;

    Dropdown* owner = nullptr;
    GameObject* list = nullptr;
    // Each option's item toggle, by option; null where an item has none.
    std::vector<Toggle*> toggles;
    // Where each item's top and bottom are below the top of the items (list units).
    struct Span {
        float top = 0, bottom = 0;
    };
    std::vector<Span> spans;
    // Set when the items scroll inside the list.
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
};

}  // namespace engine
