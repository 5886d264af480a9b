// Toggles and toggle groups.
#include "engine/canvas/Toggle.h"

#include <algorithm>

#include "engine/layout/LayoutFields.h"

namespace engine {

// Holds an on/off state, shows it through graphic, and keeps grouped toggles exclusive. Clicks and
// setters meet in Set, which may refuse a switch-off, then stores the state, has the group switch
// the others off, and raises the event. Group and toggle hold plain pointers to each other, so a
// toggle leaves its group when destroyed.
Toggle::~Toggle() {
    if (m_Group) m_Group->Unregister(this);
}

std::unique_ptr<Component> Toggle::Clone() const {
    auto t = std::make_unique<Toggle>();
    t->interactable = interactable;
    t->graphic = graphic;
    t->m_IsOn = m_IsOn;
    t->m_Group = m_Group;  // joined in RemapReferences
    t->SetEnabled(enabled());
    return t;
}

void Toggle::RemapReferences(const CloneMap& map) {
    graphic = map.Map(graphic);
    ToggleGroup* g = map.MapComponent(m_Group);
    // Cleared first because SetGroup returns early for the group it already has, and the clone
    // would then never be registered.
    m_Group = nullptr;
    SetGroup(g);
}

void Toggle::ReadLayout(LayoutFields& fields) {
    fields.Get("interactable", interactable);
    fields.Get("isOn", m_IsOn);
    graphic = fields.Object("graphic");
    m_Group = nullptr;
    // isOn is read before joining, so a toggle that starts on switches the group's others off.
    if (auto* g = fields.Component<ToggleGroup>("group", "ToggleGroup")) SetGroup(g);
}

// Reading the layout only stores the state; this first shows or hides the graphic to match it.
void Toggle::Awake() {
    if (graphic) graphic->SetActive(m_IsOn);
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (m_Group == group) return;
    if (m_Group) m_Group->Unregister(this);
    m_Group = group;
    if (m_Group) {
        m_Group->Register(this);
        if (m_IsOn) m_Group->NotifyOn(this, false);
    }
}

void Toggle::SetIsOn(bool on) { Set(on, true); }

void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
    if (on == m_IsOn) return;
    // Only notifying calls are refused: SetIsOnWithoutNotify(false) can leave the group with none
    // on.
    if (!on && m_Group && !m_Group->allowSwitchOff && m_Group->ActiveToggle() == this && notify) {
        // The group keeps one on.
        return;
    }
    // Stored before the group and listeners are told, so they see the new state, and a listener
    // setting the same value again ends at the check above. The other toggles' events come before
    // this one's.
    m_IsOn = on;
    if (graphic) graphic->SetActive(on);
    if (on && m_Group) m_Group->NotifyOn(this, notify);
    if (notify) onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(PointerEventData& /*e*/) {
    if (interactable) SetIsOn(!m_IsOn);
}

std::unique_ptr<Component> ToggleGroup::Clone() const {
    auto g = std::make_unique<ToggleGroup>();
    g->allowSwitchOff = allowSwitchOff;
    return g;
}

void ToggleGroup::ReadLayout(LayoutFields& fields) { fields.Get("allowSwitchOff", allowSwitchOff); }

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

void ToggleGroup::NotifyOn(Toggle* on, bool notify) {
    // A copy, as listeners called below may add or remove toggles.
    const auto toggles = m_Toggles;
    for (Toggle* t : toggles) {
        if (t == on || !t->isOn()) continue;
        // Switched off by the group, not refused as the last one on.
        const bool keep = allowSwitchOff;
        // Without this, a switch-off could be refused: with A registered before B and A on,
        // turning B on leaves both on for a moment, and ActiveToggle still returns A.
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
    // Lifted for the whole loop, or the last toggle on would refuse a notifying switch-off.
    allowSwitchOff = true;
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
