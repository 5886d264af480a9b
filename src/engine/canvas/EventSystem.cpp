// Pointer routing.
#include "engine/canvas/EventSystem.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/InputField.h"
#include "engine/scene/Camera.h"

namespace engine {

// Turns pointer events into handler calls and sends key presses to the selected object. Process
// keeps a record for each held button or finger from press to release: Down picks who takes the
// press and the drag, Move turns travel into a drag, and Up settles the click. Press, release and
// wheel each run a new hit test, which tries the canvases from the top down and the main camera's
// scene last, so a canvas graphic hides the world behind it. Text and keys follow the selection
// instead of the pointer.
GameObject* EventSystem::Raycast(const glm::vec2& screen) const {
    // The canvas drawn last is on top.
    m_Runtime.Scene().CanvasesInDrawingOrder(m_CanvasOrder);
    for (size_t i = m_CanvasOrder.size(); i-- > 0;) {
        Canvas& canvas = const_cast<Canvas&>(*m_CanvasOrder[i]);
        canvas.Layout();
        if (GameObject* hit = canvas.Raycast(screen)) return hit;
    }
    if (Camera* cam = m_Runtime.Scene().MainCamera()) {
        RaycastHit hit;
        if (m_Runtime.Scene().Raycast(cam->ScreenPointToRay(screen), cam->farClipPlane, hit))
            return hit.gameObject;
    }
    return nullptr;
}

// The result points into m_Pointers, so it must not be kept across an added or released record.
PointerEventData* EventSystem::Data(int id) {
    for (auto& p : m_Pointers) {
        if (p.pointerId == id) return &p;
    }
    return nullptr;
}

void EventSystem::SetSelected(GameObject* object) {
    // Selecting the same object again does nothing, so a press inside the active text field does
    // not deactivate it.
    if (object == m_Selected) return;
    if (m_Selected) {
        if (auto* f = m_Selected->GetComponent<InputField>()) f->DeactivateInputField();
    }
    m_Selected = object;
}

// Drops the raw pointers to an object that must no longer be used, so a gesture in progress
// carries on without it.
void EventSystem::Forget(const GameObject& object) {
    if (m_Selected == &object) m_Selected = nullptr;
    for (auto& p : m_Pointers) {
        if (p.hit == &object) p.hit = nullptr;
        if (p.pointerPress == &object) p.pointerPress = nullptr;
        if (p.pointerDrag == &object) p.pointerDrag = nullptr;
    }
}

void EventSystem::Down(PointerEventData& e) {
    e.hit = Raycast(e.position);
    e.pressPosition = e.position;
    e.pressTime = m_Runtime.RealtimeSinceStartup();
    e.eligibleForClick = true;
    e.dragging = false;
    GameObject* owner = nullptr;
    if (auto* h = FindHandler<IPointerDownHandler>(e.hit, &owner)) {
        // Set before the call, so that the handler already sees itself as the press owner.
        e.pointerPress = owner;
        h->OnPointerDown(e);
    } else {
        // With no down handler the click handler's object takes the press, which Up needs to match
        // the release against.
        FindHandler<IPointerClickHandler>(e.hit, &owner);
        e.pointerPress = owner;
    }
    GameObject* dragOwner = nullptr;
    FindHandler<IDragHandler>(e.hit, &dragOwner);
    e.pointerDrag = dragOwner;
    // A press elsewhere takes the selection away from a text field (an open dropdown keeps it
    // until its list closes).
    GameObject* fieldOwner = nullptr;
    FindHandler<InputField>(e.hit, &fieldOwner);
    if (fieldOwner || (m_Selected && m_Selected->GetComponent<InputField>())) SetSelected(fieldOwner);
}

void EventSystem::Move(PointerEventData& e, const glm::vec2& to) {
    e.delta = to - e.position;
    e.position = to;
    if (!e.pointerDrag) return;
    // Travel is measured from the press point, not from the last move, so a slow drag reaches the
    // threshold too. Once it does, the press can no longer become a click.
    if (!e.dragging && glm::length(e.position - e.pressPosition) >= kDragThreshold) {
        e.dragging = true;
        e.eligibleForClick = false;
        if (auto* h = FindHandler<IBeginDragHandler>(e.pointerDrag)) h->OnBeginDrag(e);
    }
    // Tested again because OnBeginDrag may have led to Forget clearing the drag target.
    if (e.dragging && e.pointerDrag) {
        if (auto* h = FindHandler<IDragHandler>(e.pointerDrag)) h->OnDrag(e);
    }
}

void EventSystem::Up(PointerEventData& e) {
    e.hit = Raycast(e.position);
    if (e.pointerPress) {
        if (auto* h = FindHandler<IPointerUpHandler>(e.pointerPress)) h->OnPointerUp(e);
    }
    GameObject* clickOwner = nullptr;
    auto* click = FindHandler<IPointerClickHandler>(e.hit, &clickOwner);
    // The owners are compared, not the objects hit, so pressing one child of a button and
    // releasing over another still clicks.
    if (click && e.pointerPress && clickOwner == e.pointerPress && e.eligibleForClick)
        click->OnPointerClick(e);
    if (e.dragging && e.pointerDrag) {
        if (auto* h = FindHandler<IEndDragHandler>(e.pointerDrag)) h->OnEndDrag(e);
    }
    e.pointerPress = e.pointerDrag = nullptr;
    e.dragging = false;
}

void EventSystem::Release(int id) {
    m_Pointers.erase(std::remove_if(m_Pointers.begin(), m_Pointers.end(),
                                    [id](const PointerEventData& p) { return p.pointerId == id; }),
                     m_Pointers.end());
}

void EventSystem::Process(const PointerInput& input) {
    using T = PointerEvent::Type;
    for (const PointerEvent& ev : input.Events()) {
        const bool mouse = ev.type == T::MouseDown || ev.type == T::MouseUp;
        // Mouse buttons map to negative ids, 0 to -1 and 1 to -2, so they cannot collide with
        // fingers counted from 0.
        const int id = mouse ? -1 - ev.id : ev.id;
        switch (ev.type) {
            case T::MouseDown:
            case T::TouchBegan: {
                // A record left by a press whose release never came is dropped, which keeps ids
                // unique for Data.
                Release(id);
                PointerEventData d;
                d.pointerId = id;
                d.position = ev.position;
                m_Pointers.push_back(d);
                Down(m_Pointers.back());
                break;
            }
            case T::MouseMove:
                for (auto& p : m_Pointers) {
                    // The mouse has one position, so every held button follows it; with none held
                    // there is no record to move.
                    if (p.pointerId < 0) Move(p, ev.position);
                }
                break;
            case T::TouchMoved:
                if (auto* p = Data(id)) Move(*p, ev.position);
                break;
            case T::MouseUp:
            case T::TouchEnded:
            case T::TouchCanceled:
                if (auto* p = Data(id)) {
                    // The last stretch is applied first, so that it can still start a drag and
                    // rule out the click.
                    if (p->position != ev.position) Move(*p, ev.position);
                    // A cancelled touch still gets its up and end-drag calls, but no click.
                    if (ev.type == T::TouchCanceled) p->eligibleForClick = false;
                    Up(*p);
                    Release(id);
                }
                break;
            case T::Wheel: {
                // A temporary record, since the wheel needs no press and leaves nothing to
                // release.
                PointerEventData d;
                d.pointerId = -1;
                d.position = input.mousePosition();
                d.scrollDelta = ev.wheel;
                d.hit = Raycast(d.position);
                if (auto* h = FindHandler<IScrollHandler>(d.hit)) h->OnScroll(d);
                break;
            }
            case T::Text:
                if (m_Selected) {
                    if (auto* f = m_Selected->GetComponent<InputField>()) f->AppendText(ev.text);
                }
                break;
        }
    }
}

void EventSystem::OnKey(const KeyEvent& key) {
    if (!key.down || !m_Selected) return;
    if (auto* f = m_Selected->GetComponent<InputField>()) f->OnKey(key.keyCode);
    for (const auto& c : m_Selected->components()) {
        auto* h = c->isActiveAndEnabled() ? dynamic_cast<IKeyHandler*>(c.get()) : nullptr;
        if (h && h->OnKey(key.keyCode)) {
            // The first handler to use the key ends the search, and consuming it keeps it from the
            // screens below.
            m_Runtime.Keys().Consume();
            return;
        }
    }
}

}  // namespace engine
