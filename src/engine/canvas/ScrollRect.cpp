// Scroll views. Content is taken as anchored at the viewport's top left; its anchored position
// runs from 0 to the range on each axis (y grows as the content scrolls up).
#include "engine/canvas/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/RectTransform.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Moves the content by changing its anchoredPosition, which the layout pass later turns into a
// place on screen. Drag, wheel and inertia all go through MoveContent, which drops the axes that
// are off, clamps to the range and raises onValueChanged if the content moved. A drag also
// measures m_Velocity, which Update spends once the drag has ended. A clone copies the settings
// but not the listeners, velocity or drag state, and its references need RemapReferences to point
// at the cloned objects.
std::unique_ptr<Component> ScrollRect::Clone() const {
    auto s = std::make_unique<ScrollRect>();
    s->content = content;
    s->viewport = viewport;
    s->horizontal = horizontal;
    s->vertical = vertical;
    s->inertia = inertia;
    s->decelerationRate = decelerationRate;
    s->scrollSensitivity = scrollSensitivity;
    s->SetEnabled(enabled());
    return s;
}

void ScrollRect::RemapReferences(const CloneMap& map) {
    content = map.MapComponent(content);
    viewport = map.MapComponent(viewport);
}

void ScrollRect::ReadLayout(LayoutFields& fields) {
    content = fields.Component<RectTransform>("content", "RectTransform");
    viewport = fields.Component<RectTransform>("viewport", "RectTransform");
    fields.Get("horizontal", horizontal);
    fields.Get("vertical", vertical);
    fields.Get("inertia", inertia);
    fields.Get("decelerationRate", decelerationRate);
    fields.Get("scrollSensitivity", scrollSensitivity);
}

RectTransform* ScrollRect::View() const {
    return viewport ? viewport : gameObject().GetComponent<RectTransform>();
}

// Pointer positions are in screen pixels and anchored positions in canvas units: at scale 1.5 a
// drag of 30 pixels moves the content by 20.
float ScrollRect::ScaleFactor() const {
    const Canvas* c = gameObject().GetComponentInParent<Canvas>();
    return c ? c->scaleFactor() : 1.0f;
}

// Uses the sizes of the last layout. Content 1000 high in a view of 400 can move 600; content
// smaller than the view gets 0, not a negative range, which Clamp relies on for its bounds.
glm::vec2 ScrollRect::Range() const {
    const RectTransform* v = View();
    if (!content || !v) return {0, 0};
    return glm::max(content->rect().size() - v->rect().size(), glm::vec2(0));
}

void ScrollRect::Clamp() {
    if (!content) return;
    const glm::vec2 r = Range();
    glm::vec2 p = content->anchoredPosition;
    // x moves left (negative) to show more; y moves up (positive).
    p.x = std::clamp(p.x, -r.x, 0.0f);
    p.y = std::clamp(p.y, 0.0f, r.y);
    // Hitting an edge stops that axis only, so inertia does not keep pushing against it.
    if (p.x != content->anchoredPosition.x) m_Velocity.x = 0;
    if (p.y != content->anchoredPosition.y) m_Velocity.y = 0;
    content->anchoredPosition = p;
}

void ScrollRect::MoveContent(const glm::vec2& delta) {
    if (!content) return;
    const glm::vec2 before = content->anchoredPosition;
    content->anchoredPosition += glm::vec2(horizontal ? delta.x : 0, vertical ? delta.y : 0);
    Clamp();
    if (content->anchoredPosition != before) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    m_Dragging = true;
    m_Velocity = {0, 0};
    m_LastPointer = e.position;
    m_LastDragTime = runtime().RealtimeSinceStartup();
}

// Each move is measured from the previous event, not from the start of the drag.
void ScrollRect::OnDrag(PointerEventData& e) {
    if (!m_Dragging) return;
    const glm::vec2 delta = (e.position - m_LastPointer) / ScaleFactor();
    m_LastPointer = e.position;
    MoveContent(delta);
    const double now = runtime().RealtimeSinceStartup();
    const double dt = now - m_LastDragTime;
    m_LastDragTime = now;
    // Two events at the same time give no speed, and dividing by zero would spoil the velocity.
    // From rest, two moves at 600 units per second give 300, then 450.
    if (dt > 0) {
        // Smoothed over the last moves, as a finger's speed is.
        const glm::vec2 v = delta / static_cast<float>(dt);
        m_Velocity = m_Velocity * 0.5f + v * 0.5f;
    }
}

// Without inertia the measured speed is dropped; otherwise Update carries on from it in the next
// frames.
void ScrollRect::OnEndDrag(PointerEventData& /*e*/) {
    m_Dragging = false;
    if (!inertia) m_Velocity = {0, 0};
}

void ScrollRect::OnScroll(PointerEventData& e) {
    // Wheel up shows what is above: the content moves down.
    MoveContent(glm::vec2(e.scrollDelta.x, -e.scrollDelta.y) * scrollSensitivity);
}

void ScrollRect::Update() {
    if (m_Dragging || !content) return;
    const float dt = static_cast<float>(runtime().Loop().DeltaTime());
    if (dt <= 0 || (m_Velocity.x == 0 && m_Velocity.y == 0)) return;
    MoveContent(m_Velocity * dt);
    // Raising the rate to dt makes the decay independent of the frame rate: at 0.135, one second
    // leaves 13.5 percent of the speed, in one step or in many.
    m_Velocity *= std::pow(decelerationRate, dt);
    // The decay alone only approaches zero, so speeds under one unit per second are cut off to let
    // the movement end.
    if (std::abs(m_Velocity.x) < 1) m_Velocity.x = 0;
    if (std::abs(m_Velocity.y) < 1) m_Velocity.y = 0;
}

// An axis with no range reports its resting place, left (0) or top (1), which also avoids a
// division by zero.
glm::vec2 ScrollRect::normalizedPosition() const {
    if (!content) return {0, 0};
    const glm::vec2 r = Range();
    return {r.x > 0 ? -content->anchoredPosition.x / r.x : 0,
            r.y > 0 ? 1 - content->anchoredPosition.y / r.y : 1};
}

void ScrollRect::SetNormalizedPosition(const glm::vec2& n) {
    if (!content) return;
    const glm::vec2 r = Range();
    content->anchoredPosition = {-std::clamp(n.x, 0.0f, 1.0f) * r.x, (1 - std::clamp(n.y, 0.0f, 1.0f)) * r.y};
    m_Velocity = {0, 0};
}

void ScrollRect::SetVerticalNormalizedPosition(float y) {
    SetNormalizedPosition({normalizedPosition().x, y});
}

}  // namespace engine
