// Sliders.
#include "engine/canvas/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas/RectTransform.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Keeps a value inside its range and shows it by moving anchors of the fill and the handle.
// Pointer input becomes a fraction of the rectangle's length, then a value, and like every other
// setter ends in Set, which limits it, updates the visuals and raises the event. A clone takes the
// value and settings but no listeners, and refers to the original's rectangles until
// RemapReferences runs.
std::unique_ptr<Component> Slider::Clone() const {
    auto s = std::make_unique<Slider>();
    s->interactable = interactable;
    s->vertical = vertical;
    s->minValue = minValue;
    s->maxValue = maxValue;
    s->wholeNumbers = wholeNumbers;
    s->fillRect = fillRect;
    s->handleRect = handleRect;
    s->m_Value = m_Value;
    s->SetEnabled(enabled());
    return s;
}

void Slider::RemapReferences(const CloneMap& map) {
    fillRect = map.MapComponent(fillRect);
    handleRect = map.MapComponent(handleRect);
}

void Slider::ReadLayout(LayoutFields& fields) {
    fields.Get("interactable", interactable);
    fields.Get("vertical", vertical);
    fields.Get("minValue", minValue);
    fields.Get("maxValue", maxValue);
    fields.Get("wholeNumbers", wholeNumbers);
    fields.Get("value", m_Value);
    fillRect = fields.Component<RectTransform>("fillRect", "RectTransform");
    handleRect = fields.Component<RectTransform>("handleRect", "RectTransform");
    // Comes after the range, rounding and rectangles are read, since Set needs them all to limit
    // the value and place the visuals. No event is raised.
    Set(m_Value, false);
}

void Slider::SetValue(float v) { Set(v, true); }

void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
    // NaN and infinities are ignored, leaving the old value.
    if (!std::isfinite(v)) return;
    // Ordered here because std::clamp needs low before high, while minValue may be the larger one.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    const bool changed = v != m_Value;
    m_Value = v;
    // Runs even when the value is unchanged, so rectangles just read from the layout are placed
    // too.
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(v);
}

// Works for a reversed range as well: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75. An
// empty range gives 0.
float Slider::normalizedValue() const {
    return maxValue == minValue ? 0 : (m_Value - minValue) / (maxValue - minValue);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * n); }

void Slider::UpdateVisuals() {
    const int axis = vertical ? 1 : 0;
    const float n = std::clamp(normalizedValue(), 0.0f, 1.0f);
    if (fillRect) {
        fillRect->anchorMin[axis] = 0;
        fillRect->anchorMax[axis] = n;
    }
    if (handleRect) handleRect->anchorMin[axis] = handleRect->anchorMax[axis] = n;
}

void Slider::FromPointer(const glm::vec2& screen) {
    const auto* rt = gameObject().GetComponent<RectTransform>();
    if (!rt || !interactable) return;
    const int axis = vertical ? 1 : 0;
    const Rect r = rt->rect();
    const float len = r.size()[axis];
    if (len <= 0) return;
    // The rectangle's origin is its pivot, so its minimum is subtracted first: with x = -50 and
    // width 200, a local x of 100 gives 150 / 200 = 0.75.
    const float n = (rt->ScreenToLocal(screen)[axis] - r.min()[axis]) / len;
    SetNormalizedValue(std::clamp(n, 0.0f, 1.0f));
}

void Slider::OnPointerDown(PointerEventData& e) { FromPointer(e.position); }

void Slider::OnDrag(PointerEventData& e) { FromPointer(e.position); }

}  // namespace engine
