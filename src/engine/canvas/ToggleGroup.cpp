// Toggle groups.
#include "engine/canvas/ToggleGroup.h"

#include <algorithm>

#include "engine/canvas/Toggle.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Tracks member toggles and keeps at most one on when a toggle reports that it was switched on.
// Toggles register themselves through SetGroup, so a clone copies only allowSwitchOff and starts
// empty.
std::unique_ptr<Component> ToggleGroup::Clone() const {
    auto g = std::make_unique<ToggleGroup>();
    g->allowSwitchOff = allowSwitchOff;
    return g;
}

void ToggleGroup::ReadLayout(LayoutFields& fields) { fields.Get("allowSwitchOff", allowSwitchOff); }

// Joining twice has no effect, and registration order decides which toggle ActiveToggle finds
// first.
void ToggleGroup::Register(Toggle* t) {
    if (std::find(m_Toggles.begin(), m_Toggles.end(), t) == m_Toggles.end()) m_Toggles.push_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
    m_Toggles.erase(std::remove(m_Toggles.begin(), m_Toggles.end(), t), m_Toggles.end());
}

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : m_Toggles) {
        if (t->isOn()) return t;
    }
    return nullptr;
}

// Called after the new toggle is already on, so it is skipped and the others are switched off,
// with or without their events.
void ToggleGroup::NotifyOn(Toggle* on, bool notify) {
    const auto toggles = m_Toggles;
    for (Toggle* t : toggles) {
        if (t == on || !t->isOn()) continue;
        // Switched off by the group, not refused as the last one on.
        const bool keep = allowSwitchOff;
        allowSwitchOff = true;
        if (notify) {
            t->SetIsOn(false);
        } else {
            t->SetIsOnWithoutNotify(false);
        }
        allowSwitchOff = keep;
    }
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    const bool keep = allowSwitchOff;
    allowSwitchOff = true;
    // Walks a copy, since listeners may change the membership during the loop.
    for (Toggle* t : std::vector<Toggle*>(m_Toggles)) {
        if (notify) {
            t->SetIsOn(false);
        } else {
            t->SetIsOnWithoutNotify(false);
        }
    }
    allowSwitchOff = keep;
}

}  // namespace engine
