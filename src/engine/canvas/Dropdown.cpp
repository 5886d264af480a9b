// Dropdowns.
#include "engine/canvas/Dropdown.h"

#include <algorithm>

#include "engine/canvas/Text.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

std::unique_ptr<Component> Dropdown::Clone() const {
    auto d = std::make_unique<Dropdown>();
    d->interactable = interactable;
    d->captionText = captionText;
    d->templateObject = templateObject;
    d->m_Options = m_Options;
    d->m_Value = m_Value;
    d->SetEnabled(enabled());
    return d;
}

void Dropdown::RemapReferences(const CloneMap& map) {
    captionText = map.MapComponent(captionText);
    templateObject = map.Map(templateObject);
}

void Dropdown::ReadLayout(LayoutFields& fields) {
    fields.Get("interactable", interactable);
    fields.Get("options", m_Options);
    fields.Get("value", m_Value);
    captionText = fields.Component<Text>("captionText", "Text");
    templateObject = fields.Object("template");
}

void Dropdown::Awake() {
    if (templateObject) templateObject->SetActive(false);
    m_Value = m_Options.empty() ? 0 : std::clamp(m_Value, 0, static_cast<int>(m_Options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    m_Options.clear();
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    m_Options.insert(m_Options.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::SetValue(int value) { Set(value, true); }

void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

void Dropdown::Set(int value, bool notify) {
    if (!m_Options.empty()) value = std::clamp(value, 0, static_cast<int>(m_Options.size()) - 1);
    if (value == m_Value) return;
    m_Value = value;
    RefreshShownValue();
    if (notify) onValueChanged.Invoke(m_Value);
}

void Dropdown::RefreshShownValue() {
    if (!captionText) return;
    const bool valid = m_Value >= 0 && m_Value < static_cast<int>(m_Options.size());
    captionText->SetText(valid ? m_Options[static_cast<size_t>(m_Value)] : std::string());
}

void Dropdown::Show() {
    if (!interactable || m_Expanded) return;
    m_Expanded = true;
    if (templateObject) templateObject->SetActive(true);
}

void Dropdown::Hide() {
    m_Expanded = false;
    if (templateObject) templateObject->SetActive(false);
}

void Dropdown::Select(int index) {
    Hide();
    SetValue(index);
}

void Dropdown::OnPointerClick(PointerEventData& /*e*/) {
    if (m_Expanded) {
        Hide();
    } else {
        Show();
    }
}

}  // namespace engine
