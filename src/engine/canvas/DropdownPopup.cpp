// The dropdown's open list.
#include "engine/canvas/DropdownPopup.h"

#include "engine/canvas/Dropdown.h"

namespace engine {

DropdownPopup::~DropdownPopup() { OnDestroy(); }

void DropdownPopup::OnDestroy() {
    if (!owner) return;
    // Gone with its canvas before the dropdown: the dropdown is closed now.
    owner->m_Popup = nullptr;
    owner->m_Expanded = false;
    owner = nullptr;
}

}  // namespace engine
