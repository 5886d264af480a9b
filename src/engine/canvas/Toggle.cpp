// Toggles.
#include "engine/canvas/Toggle.h"

#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/ToggleGroup.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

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
    m_Group = nullptr;
    SetGroup(g);
}

void Toggle::ReadLayout(LayoutFields& fields) {
    fields.Get("interactable", interactable);
    fields.Get("isOn", m_IsOn);
    graphic = fields.Object("graphic");
    m_Group = nullptr;
    if (auto* g = fields.Component<ToggleGroup>("group", "ToggleGroup")) SetGroup(g);
}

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
    if (!on && m_Group && !m_Group->allowSwitchOff && m_Group->ActiveToggle() == this && notify) {
        // The group keeps one on.
        return;
    }
    m_IsOn = on;
    if (graphic) graphic->SetActive(on);
    if (on && m_Group) m_Group->NotifyOn(this, notify);
    if (notify) onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(PointerEventData& /*e*/) {
    if (interactable && CanvasGroup::AllowsInteraction(gameObject())) SetIsOn(!m_IsOn);
}

}  // namespace engine
