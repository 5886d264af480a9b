// Dropdowns and their pop-up lists.
#include "engine/canvas/Dropdown.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/DropdownPopup.h"
#include "engine/canvas/EventSystem.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/LayoutGroup.h"
#include "engine/canvas/RectMask2D.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/layout/LayoutFields.h"

namespace engine {
namespace {

// The template's item: the first object below it, depth first, with a Toggle, else with a Button.
template <typename T>
GameObject* FirstBelowWith(const GameObject& o) {
    // Each child is tested before its own subtree, and that subtree before the next sibling. The
    // starting object itself is not tested.
    for (GameObject* c : o.children()) {
        if (c->GetComponent<T>()) return c;
        if (GameObject* d = FirstBelowWith<T>(*c)) return d;
    }
    return nullptr;
}

RectTransform& Stretched(GameObject& o) {
    auto* r = o.GetComponent<RectTransform>();
    // Added when absent, so that a freshly created object can be passed in.
    if (!r) r = &o.AddComponent<RectTransform>();
    r->StretchToParent();
    return *r;
}

// A rectangle's lower-left and upper-right corners in another object's frame.
struct Box {
    glm::vec2 lo{0, 0}, hi{0, 0};
};
Box BoxIn(const RectTransform& r, const Transform& frame) {
    glm::vec3 c[4];
    // Only corners 0 and 2 are converted, so the box fits a rectangle that is not turned relative
    // to the frame. A mirrored frame can put lo above hi.
    r.GetWorldCorners(c);
    return {glm::vec2(frame.InverseTransformPoint(c[0])), glm::vec2(frame.InverseTransformPoint(c[2]))};
}

}  // namespace

Dropdown::~Dropdown() {
    // The popup's click listeners test owner before using it, so clearing it turns them into
    // no-ops once the dropdown is gone.
    if (m_Popup) m_Popup->owner = nullptr;
}

std::unique_ptr<Component> Dropdown::Clone() const {
    // Built field by field so that the copy starts closed. A copied m_Popup would leave two
    // dropdowns claiming one list. Listeners of onValueChanged are not carried over.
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
    // Clone copies these pointers as they are, so until they are mapped they still refer to the
    // source's objects.
    captionText = map.MapComponent(captionText);
    templateObject = map.Map(templateObject);
    itemText = map.MapComponent(itemText);
}

void Dropdown::ReadLayout(LayoutFields& fields) {
    fields.Get("interactable", interactable);
    fields.Get("options", m_Options);
    // Taken as written here; Awake brings it into range.
    fields.Get("value", m_Value);
    captionText = fields.Component<Text>("captionText", "Text");
    templateObject = fields.Object("template");
    itemText = fields.Component<Text>("itemText", "Text");
}

void Dropdown::Awake() {
    if (templateObject) templateObject->SetActive(false);
    // With three options a stored 7 becomes 2. The empty case is split off because clamp needs its
    // upper bound, here -1, not to be below the lower.
    m_Value = m_Options.empty() ? 0 : std::clamp(m_Value, 0, static_cast<int>(m_Options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::OnDisable() { Hide(); }

// When this follows OnDisable, the second Hide finds no popup and stops early.
void Dropdown::OnDestroy() { Hide(); }

void Dropdown::ClearOptions() {
    // m_Value stays, so the caption goes blank now and fills again once added options reach that
    // index.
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
        // Show starts the highlight at the value again, so a mark moved by the keys is not kept.
        Show();
    }
}

void Dropdown::SetValue(int value) { Set(value, true); }

void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

void Dropdown::Set(int value, bool notify) {
    // With no options the value is stored as given, so an index may be set before its options
    // arrive.
    if (!m_Options.empty()) value = std::clamp(value, 0, static_cast<int>(m_Options.size()) - 1);
    // Compared after clamping: with three options and the value at 2, setting 9 becomes 2 and
    // raises no event.
    if (value == m_Value) return;
    m_Value = value;
    m_Highlight = value;
    RefreshShownValue();
    MarkCurrent();
    // Raised last, so that listeners find the caption and the marks already updated.
    if (notify) onValueChanged.Invoke(m_Value);
}

void Dropdown::RefreshShownValue() {
    if (!captionText) return;
    // The index can lie outside the options, for example after ClearOptions, and then the caption
    // is emptied.
    const bool valid = m_Value >= 0 && m_Value < static_cast<int>(m_Options.size());
    captionText->SetText(valid ? std::string_view(m_Options[static_cast<size_t>(m_Value)])
                               : std::string_view());
}

GameObject* Dropdown::List() const { return m_Popup ? m_Popup->list : nullptr; }

void Dropdown::Show() {
    if (!interactable || m_Expanded || !isActiveAndEnabled() || !CanvasGroup::AllowsInteraction(gameObject()))
        return;
    m_Expanded = true;
    m_Highlight = m_Value;
    BuildList();
    // The open list takes the keys.
    runtime().Events().SetSelected(&gameObject());
    MarkCurrent();
    ScrollIntoView(m_Highlight);
}

void Dropdown::Hide() {
    m_Expanded = false;
    // The selection is given up only if this object still holds it, so one that has moved
    // elsewhere is left alone.
    if (!runtime().IsShuttingDown() && runtime().Events().selected() == &gameObject())
        runtime().Events().SetSelected(nullptr);
    if (!m_Popup) return;
    // Both links are cut before the popup is destroyed. Its OnDestroy then finds no owner and
    // cannot reset this dropdown, which AddOptions may already have opened again with a new popup.
    DropdownPopup* popup = std::exchange(m_Popup, nullptr);
    popup->owner = nullptr;
    if (!runtime().IsShuttingDown()) runtime().Destroy(popup->gameObject());
}

void Dropdown::Select(int index) {
    // Closed first, so that listeners of the value run with the list already shut and may open it
    // again.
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

bool Dropdown::OnKey(int keyCode) {
    // A closed dropdown leaves the key to others, even while it is selected.
    if (!m_Expanded) return false;
    switch (keyCode) {
        case KeyCodes::UpArrow:
            MoveHighlight(-1);
            return true;
        case KeyCodes::DownArrow:
            MoveHighlight(1);
            return true;
        case KeyCodes::Return:
        case KeyCodes::KeypadEnter:
        case KeyCodes::JoystickButton0:
            Select(m_Highlight);
            return true;
        case KeyCodes::Escape:
            Hide();
            return true;
        default:
            return false;
    }
}

void Dropdown::MoveHighlight(int step) {
    if (m_Options.empty()) return;
    // The highlight stops at the ends and does not wrap: with four options, a step down from 3
    // stays at 3.
    m_Highlight = std::clamp(m_Highlight + step, 0, static_cast<int>(m_Options.size()) - 1);
    MarkCurrent();
    ScrollIntoView(m_Highlight);
}

void Dropdown::ScrollIntoView(int index) {
    // PlaceList sets scroll and content only when the items overflow, so a list that fits returns
    // here.
    if (!m_Popup || !m_Popup->scroll || !m_Popup->content || index < 0 ||
        index >= static_cast<int>(m_Popup->spans.size()))
        return;
    const auto* view = m_Popup->list ? m_Popup->list->GetComponent<RectTransform>() : nullptr;
    if (!view) return;
    const float height = view->sizeDelta.y;
    const DropdownPopup::Span& span = m_Popup->spans[static_cast<size_t>(index)];
    // The content hangs from the list's top, so this is how far it is scrolled, in the units of
    // the spans. With a height of 100 and an offset of 0, an item from 120 to 150 moves the offset
    // to 50, just enough to show its bottom edge.
    float y = m_Popup->content->anchoredPosition.y;
    if (span.top < y) y = span.top;
    if (span.bottom > y + height) y = span.bottom - height;
    // The furthest offset puts the content's bottom on the list's bottom; it is 0 when the content
    // is shorter.
    const float range = std::max(0.0f, m_Popup->content->sizeDelta.y - height);
    m_Popup->content->anchoredPosition.y = std::clamp(y, 0.0f, range);
}

void Dropdown::MarkCurrent() {
    if (!m_Popup) return;
    for (size_t i = 0; i < m_Popup->toggles.size(); ++i) {
        // Set without notifying, because each toggle's listener calls Select and would close the
        // list. Entries are null for items without a toggle.
        if (Toggle* t = m_Popup->toggles[i]) t->SetIsOnWithoutNotify(static_cast<int>(i) == m_Highlight);
    }
}

void Dropdown::BuildList() {
    // Without a template no list appears, yet Show still counts as open: the arrow keys move the
    // highlight and Return picks it.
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
    // Fully transparent, but still a graphic, which is what the canvas hit test looks for.
    blocker.AddComponent<Image>().color = {0, 0, 0, 0};
    // The listener holds the popup and not the dropdown, so it can tell through owner whether the
    // dropdown still exists.
    blocker.AddComponent<Button>().onClick.AddListener([p = &popup] {
        if (p->owner) p->owner->Hide();
    });

    // The copy starts where the template stands, so that the layout places it as designed.
    GameObject& list = rt.Instantiate(*templateObject, templateObject->parent());
    list.SetName("Dropdown List");
    // The template is kept inactive, so its copy has to be switched on.
    list.SetActive(true);
    popup.list = &list;

    // The item is looked up in the template and then found in the copy by its path, because
    // itemText also refers to the template's objects and its label path must start from the same
    // item.
    GameObject* item = FirstBelowWith<Toggle>(*templateObject);
    if (!item) item = FirstBelowWith<Button>(*templateObject);
    GameObject* model = item ? list.Find(item->PathFrom(*templateObject)) : nullptr;
    std::vector<GameObject*> items;
    if (model) {
        const std::string labelPath =
            itemText && itemText->gameObject().IsChildOf(*item) ? itemText->gameObject().PathFrom(*item) : "";
        const bool placedByGroup = model->parent() && model->parent()->GetComponent<LayoutGroup>();
        const auto* modelRect = model->GetComponent<RectTransform>();
        for (size_t i = 0; i < m_Options.size(); ++i) {
            GameObject& it = rt.Instantiate(*model, model->parent());
            it.SetName("Item " + std::to_string(i) + ": " + m_Options[i]);
            items.push_back(&it);
            Text* label = labelPath.empty()
                              ? it.GetComponentInChildren<Text>(true)
                              : (it.Find(labelPath) ? it.Find(labelPath)->GetComponent<Text>() : nullptr);
            if (label) label->SetText(m_Options[i]);
            // Without a layout group the copies would all lie on the model, so each is moved down
            // by its index times the item height: at 20 units, item 2 sits 40 lower.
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
            // Pushed even when null, so that a position in toggles stays equal to the option index
            // MarkCurrent compares with.
            popup.toggles.push_back(toggle);
        }
        // The model is only a pattern and no option, so it is hidden once the copies are made.
        model->SetActive(false);
    }
    MarkCurrent();

    if (!canvas) {
        list.SetParent(&holder);
        return;
    }
    // Lay out once where the template stands, then move the list over the blocker at the same
    // place on the screen, sized to its items and kept inside the canvas.
    canvas->Layout();
    auto* r = list.GetComponent<RectTransform>();
    if (!r) {
        list.SetParent(&holder);
        return;
    }
    GameObject* content = model ? model->parent() : nullptr;
    std::vector<DropdownPopup::Span> spans;
    float itemsHeight = 0;
    // Spans are measured only when the items' parent is a direct child of the list with its own
    // rectangle. Otherwise content becomes null, and PlaceList neither fits the height to the
    // items nor makes them scroll.
    if (content && content != &list && content->parent() == &list && content->GetComponent<RectTransform>()) {
        // Where the items are below the top of their content, in the list's units.
        const Box c = BoxIn(*content->GetComponent<RectTransform>(), list.transform());
        for (GameObject* it : items) {
            const auto* ir = it->GetComponent<RectTransform>();
            const Box b = ir ? BoxIn(*ir, list.transform()) : Box{};
            // Distances run downwards from the content's top: with the top at 90, an item from 50
            // to 70 gives top 20 and bottom 40. The min and max keep that order in a mirrored
            // frame.
            spans.push_back({c.hi.y - std::max(b.lo.y, b.hi.y), c.hi.y - std::min(b.lo.y, b.hi.y)});
            itemsHeight = std::max(itemsHeight, spans.back().bottom);
        }
    } else {
        content = nullptr;
    }
    const Transform& h = holder.transform();
    // Measured before the change of parent, since this is the place to be reproduced under the
    // holder.
    const Box designed = BoxIn(*r, h);
    const glm::vec3 s = list.transform().localScale();
    list.SetParent(&holder);
    r->anchorMin = r->anchorMax = {0.5f, 0.5f};
    // The box is in holder units and the list's own scale multiplies its size, so it is divided
    // out: 300 wide at scale 2 gives 150. A zero scale gives size 0 instead of a division by zero.
    r->sizeDelta = {s.x != 0 ? (designed.hi.x - designed.lo.x) / s.x : 0,
                    s.y != 0 ? (designed.hi.y - designed.lo.y) / s.y : 0};
    // The anchored position places the pivot, not a corner: a box from 100 to 300 with pivot 0.5
    // gives 200.
    r->anchoredPosition = designed.lo + (designed.hi - designed.lo) * r->pivot;
    popup.spans = std::move(spans);
    PlaceList(holder, list, content, itemsHeight);
}

void Dropdown::PlaceList(GameObject& holder, GameObject& list, GameObject* content, float itemsHeight) {
    auto* r = list.GetComponent<RectTransform>();
    const auto* area = holder.GetComponent<RectTransform>();
    const auto* own = gameObject().GetComponent<RectTransform>();
    const glm::vec3 s = list.transform().localScale();
    // The scale divides sizes below, so zero or mirrored lists keep the place BuildList gave them.
    if (!r || !area || !own || s.y <= 0 || s.x <= 0) return;
    const Transform& h = holder.transform();
    const Rect bounds = area->rect();
    const Box self = BoxIn(*own, h);
    // Recovers the box from the pivot's position: position 200, size 150, scale 2 and pivot 0.5
    // give 50 to 350.
    Box box{r->anchoredPosition - r->sizeDelta * glm::vec2(s) * r->pivot, {}};
    box.hi = box.lo + r->sizeDelta * glm::vec2(s);

    // As tall as its items, the template's margins around them kept.
    auto* contentRect = content ? content->GetComponent<RectTransform>() : nullptr;
    float height = box.hi.y - box.lo.y;
    // Only the difference between items and content is applied. A list 200 high with content of
    // 180 and items of 90 becomes 110, so the 20 units of margin remain.
    if (contentRect) height = std::max(0.0f, height + (itemsHeight - contentRect->rect().height) * s.y);
    // Opening downwards the list hangs from its top, opening upwards it stands on its bottom.
    const bool downwards = (box.lo.y + box.hi.y) * 0.5f <= (self.lo.y + self.hi.y) * 0.5f;
    // Room on the designed side counts from the list's own edge, and on the other side from the
    // dropdown's far edge, so that a flipped list does not cover the dropdown.
    const float below = (downwards ? box.hi.y : self.lo.y) - bounds.y;
    const float above = bounds.y + bounds.height - (downwards ? self.hi.y : box.lo.y);
    const float designedRoom = downwards ? below : above;
    const float otherRoom = downwards ? above : below;
    bool down = downwards;
    // The half unit keeps rounding from flipping a list that just fits.
    if (height > designedRoom + 0.5f) {
        // A list of 300 with 200 on the designed side and 250 on the other flips and is cut to
        // 250; with only 150 on the other it stays and is cut to 200.
        if (height <= otherRoom + 0.5f || otherRoom > designedRoom) down = !downwards;
        height = std::min(height, std::max(0.0f, down ? below : above));
    }
    if (down) {
        const float top = downwards ? box.hi.y : self.lo.y;
        box = {{box.lo.x, top - height}, {box.hi.x, top}};
    } else {
        const float bottom = downwards ? self.hi.y : box.lo.y;
        box = {{box.lo.x, bottom}, {box.hi.x, bottom + height}};
    }
    // Sideways it moves, rather than being cut at the canvas's edge.
    const float shift = std::max(bounds.x - box.lo.x, std::min(0.0f, bounds.x + bounds.width - box.hi.x));
    // A right edge 30 too far gives a shift of -30. For a list wider than the canvas the left edge
    // wins, and the overflow is on the right.
    box.lo.x += shift;
    box.hi.x += shift;
    // Back from holder units to the list's own, undoing the scale applied above.
    r->sizeDelta = (box.hi - box.lo) / glm::vec2(s);
    r->anchoredPosition = box.lo + (box.hi - box.lo) * r->pivot;

    // Items that do not fit scroll inside the list.
    if (!contentRect || itemsHeight <= r->sizeDelta.y + 0.5f) return;
    if (!list.GetComponent<RectMask2D>()) list.AddComponent<RectMask2D>();
    // With anchor and pivot at the top, anchoredPosition.y is the scroll offset itself, 0 showing
    // the first item, and sizeDelta.y is the full content height. ScrollIntoView relies on both.
    contentRect->anchorMin.y = contentRect->anchorMax.y = 1;
    contentRect->pivot.y = 1;
    contentRect->anchoredPosition.y = 0;
    contentRect->sizeDelta.y = itemsHeight;
    auto& scroll = list.AddComponent<ScrollRect>();
    scroll.content = contentRect;
    scroll.viewport = r;
    m_Popup->scroll = &scroll;
    m_Popup->content = contentRect;
}

}  // namespace engine
