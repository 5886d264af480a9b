// Dropdowns and their pop-up lists.
#include "engine/canvas/Dropdown.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/DropdownPopup.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/LayoutGroup.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/layout/LayoutFields.h"

namespace engine {
namespace {

// The template's item: the first object below it, depth first, with a Toggle, else with a Button.
template <typename T>
GameObject* FirstBelowWith(const GameObject& o) {
    for (GameObject* c : o.children()) {
        if (c->GetComponent<T>()) return c;
        if (GameObject* d = FirstBelowWith<T>(*c)) return d;
    }
    return nullptr;
}

RectTransform& Stretched(GameObject& o) {
    auto* r = o.GetComponent<RectTransform>();
    if (!r) r = &o.AddComponent<RectTransform>();
    r->StretchToParent();
    return *r;
}

}  // namespace

Dropdown::~Dropdown() {
    if (m_Popup) m_Popup->owner = nullptr;
}

std::unique_ptr<Component> Dropdown::Clone() const {
    auto d = std::make_unique<Dropdown>();
    d->interactable = interactable;
    d->captionText = captionText;
    d->templateObject = templateObject;
    d->itemText = itemText;
    d->m_Options = m_Options;
    d->m_Value = m_Value;
    d->SetEnabled(enabled());
    return d;
}

void Dropdown::RemapReferences(const CloneMap& map) {
    captionText = map.MapComponent(captionText);
    templateObject = map.Map(templateObject);
    itemText = map.MapComponent(itemText);
}

void Dropdown::ReadLayout(LayoutFields& fields) {
    fields.Get("interactable", interactable);
    fields.Get("options", m_Options);
    fields.Get("value", m_Value);
    captionText = fields.Component<Text>("captionText", "Text");
    templateObject = fields.Object("template");
    itemText = fields.Component<Text>("itemText", "Text");
}

void Dropdown::Awake() {
    if (templateObject) templateObject->SetActive(false);
    m_Value = m_Options.empty() ? 0 : std::clamp(m_Value, 0, static_cast<int>(m_Options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::OnDisable() { Hide(); }

void Dropdown::OnDestroy() { Hide(); }

void Dropdown::ClearOptions() {
    m_Options.clear();
    RefreshShownValue();
    if (m_Expanded) Hide();
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    m_Options.insert(m_Options.end(), options.begin(), options.end());
    RefreshShownValue();
    if (m_Expanded) {
        // The open list shows the new options.
        Hide();
        Show();
    }
}

void Dropdown::SetValue(int value) { Set(value, true); }

void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

void Dropdown::Set(int value, bool notify) {
    if (!m_Options.empty()) value = std::clamp(value, 0, static_cast<int>(m_Options.size()) - 1);
    if (value == m_Value) return;
    m_Value = value;
    RefreshShownValue();
    MarkCurrent();
    if (notify) onValueChanged.Invoke(m_Value);
}

void Dropdown::RefreshShownValue() {
    if (!captionText) return;
    const bool valid = m_Value >= 0 && m_Value < static_cast<int>(m_Options.size());
    captionText->SetText(valid ? std::string_view(m_Options[static_cast<size_t>(m_Value)])
                               : std::string_view());
}

GameObject* Dropdown::List() const { return m_Popup ? m_Popup->list : nullptr; }

void Dropdown::Show() {
    if (!interactable || m_Expanded || !isActiveAndEnabled() || !CanvasGroup::AllowsInteraction(gameObject()))
        return;
    m_Expanded = true;
    BuildList();
}

void Dropdown::Hide() {
    m_Expanded = false;
    if (!m_Popup) return;
    DropdownPopup* popup = std::exchange(m_Popup, nullptr);
    popup->owner = nullptr;
    if (!runtime().IsShuttingDown()) runtime().Destroy(popup->gameObject());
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

void Dropdown::MarkCurrent() {
    if (!m_Popup) return;
    for (size_t i = 0; i < m_Popup->toggles.size(); ++i) {
        if (Toggle* t = m_Popup->toggles[i]) t->SetIsOnWithoutNotify(static_cast<int>(i) == m_Value);
    }
}

void Dropdown::BuildList() {
    if (!templateObject) return;
    Runtime& rt = runtime();
    Canvas* canvas = gameObject().GetComponentInParent<Canvas>();
    // The holder covers the canvas: its first child blocks every click outside the list.
    GameObject& holder = rt.CreateObject("Dropdown Popup", canvas ? &canvas->gameObject() : &gameObject());
    Stretched(holder);
    auto& popup = holder.AddComponent<DropdownPopup>();
    popup.owner = this;
    m_Popup = &popup;
    GameObject& blocker = rt.CreateObject("Blocker", &holder);
    Stretched(blocker);
    blocker.AddComponent<Image>().color = {0, 0, 0, 0};
    blocker.AddComponent<Button>().onClick.AddListener([p = &popup] {
        if (p->owner) p->owner->Hide();
    });

    // The copy starts where the template stands, so that the layout places it as designed.
    GameObject& list = rt.Instantiate(*templateObject, templateObject->parent());
    list.SetName("Dropdown List");
    list.SetActive(true);
    popup.list = &list;

    GameObject* item = FirstBelowWith<Toggle>(*templateObject);
    if (!item) item = FirstBelowWith<Button>(*templateObject);
    GameObject* model = item ? list.Find(item->PathFrom(*templateObject)) : nullptr;
    if (model) {
        const std::string labelPath =
            itemText && itemText->gameObject().IsChildOf(*item) ? itemText->gameObject().PathFrom(*item) : "";
        const bool placedByGroup = model->parent() && model->parent()->GetComponent<LayoutGroup>();
        const auto* modelRect = model->GetComponent<RectTransform>();
        for (size_t i = 0; i < m_Options.size(); ++i) {
            GameObject& it = rt.Instantiate(*model, model->parent());
            it.SetName("Item " + std::to_string(i) + ": " + m_Options[i]);
            Text* label = labelPath.empty()
                              ? it.GetComponentInChildren<Text>(true)
                              : (it.Find(labelPath) ? it.Find(labelPath)->GetComponent<Text>() : nullptr);
            if (label) label->SetText(m_Options[i]);
            if (!placedByGroup && modelRect) {
                if (auto* r = it.GetComponent<RectTransform>())
                    r->anchoredPosition.y -= static_cast<float>(i) * modelRect->sizeDelta.y;
            }
            const int index = static_cast<int>(i);
            Toggle* toggle = it.GetComponent<Toggle>();
            if (toggle) {
                // The dropdown marks the current item itself; a group could refuse a click on it.
                toggle->SetGroup(nullptr);
                toggle->onValueChanged.AddListener([p = &popup, index](bool) {
                    if (p->owner) p->owner->Select(index);
                });
            } else if (auto* button = it.GetComponent<Button>()) {
                button->onClick.AddListener([p = &popup, index] {
                    if (p->owner) p->owner->Select(index);
                });
            }
            popup.toggles.push_back(toggle);
        }
        model->SetActive(false);
    }
    MarkCurrent();

    if (canvas) {
        // Lay out once where the template stands, then move the list over the blocker at the
        // same place on the screen.
        canvas->Layout();
        auto* r = list.GetComponent<RectTransform>();
        if (r) {
            glm::vec3 corners[4];
            r->GetWorldCorners(corners);
            const Transform& h = holder.transform();
            const glm::vec2 lo(h.InverseTransformPoint(corners[0])), hi(h.InverseTransformPoint(corners[2]));
            const glm::vec3 s = list.transform().localScale();
            list.SetParent(&holder);
            r->anchorMin = r->anchorMax = {0.5f, 0.5f};
            r->sizeDelta = {s.x != 0 ? (hi.x - lo.x) / s.x : 0, s.y != 0 ? (hi.y - lo.y) / s.y : 0};
            r->anchoredPosition = lo + (hi - lo) * r->pivot;
        } else {
            list.SetParent(&holder);
        }
    } else {
        list.SetParent(&holder);
    }
}

}  // namespace engine
