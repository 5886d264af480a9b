// Pointer and touch state per frame.
#include "engine/input/PointerInput.h"

#include <algorithm>

namespace engine {

// Collects mouse, touch and text events from other threads and turns them into a per-frame picture
// on the main thread. The Push methods build an event and append it to m_Queue under m_Lock;
// BeginFrame moves that queue into m_Frame and replays it over the finger list, button masks,
// pointer position and wheel sum. Those results have no lock, so they must be read on the thread
// that calls BeginFrame. The event list holds until the next BeginFrame refills it.
void PointerInput::Push(PointerEvent e) {
    std::lock_guard lock(m_Lock);
    m_Queue.push_back(std::move(e));
}

void PointerInput::PushMouseButton(int button, bool down, const glm::vec2& position) {
    PointerEvent e;
    e.type = down ? PointerEvent::Type::MouseDown : PointerEvent::Type::MouseUp;
    e.id = button;
    e.position = position;
    Push(std::move(e));
}

void PointerInput::PushMouseMove(const glm::vec2& position) {
    PointerEvent e;
    e.type = PointerEvent::Type::MouseMove;
    e.position = position;
    Push(std::move(e));
}

void PointerInput::PushWheel(const glm::vec2& delta) {
    PointerEvent e;
    e.type = PointerEvent::Type::Wheel;
    e.wheel = delta;
    Push(std::move(e));
}

void PointerInput::PushTouch(int fingerId, TouchPhase phase, const glm::vec2& position) {
    PointerEvent e;
    e.id = fingerId;
    e.position = position;
    switch (phase) {
        case TouchPhase::Began:
            e.type = PointerEvent::Type::TouchBegan;
            break;
        case TouchPhase::Moved:
            e.type = PointerEvent::Type::TouchMoved;
            break;
        case TouchPhase::Ended:
            e.type = PointerEvent::Type::TouchEnded;
            break;
        case TouchPhase::Canceled:
            e.type = PointerEvent::Type::TouchCanceled;
            break;
        case TouchPhase::Stationary:
            // Nothing is queued: BeginFrame gives this phase to a finger that has no event in the
            // frame.
            return;
    }
    Push(std::move(e));
}

void PointerInput::PushText(std::string utf8) {
    PointerEvent e;
    e.type = PointerEvent::Type::Text;
    e.text = std::move(utf8);
    Push(std::move(e));
}

void PointerInput::BeginFrame() {
    m_Frame.clear();
    // m_Frame is empty here, so the swap puts the held-back finger ends first and leaves
    // m_Deferred empty for this frame's own.
    m_Frame.swap(m_Deferred);
    {
        std::lock_guard lock(m_Lock);
        m_Frame.insert(m_Frame.end(), m_Queue.begin(), m_Queue.end());
        m_Queue.clear();
    }
    // Fingers that ended last frame are gone now.
    m_Touches.erase(std::remove_if(m_Touches.begin(), m_Touches.end(),
                                   [](const Touch& t) {
                                       return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                   }),
                    m_Touches.end());
    for (Touch& t : m_Touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }
    // m_Held carries over between frames. A press and release within one frame sets the button's
    // bit in both m_Down and m_Up and leaves it clear in m_Held.
    m_Down = m_Up = 0;
    m_Wheel = {0, 0};
    using T = PointerEvent::Type;
    for (size_t i = 0; i < m_Frame.size(); ++i) {
        const PointerEvent& e = m_Frame[i];
        auto find = [&](int id) {
            return std::find_if(m_Touches.begin(), m_Touches.end(),
                                [id](const Touch& t) { return t.fingerId == id; });
        };
        switch (e.type) {
            case T::MouseDown:
                // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so
                // other ids change the position only. Button 2 has the mask 4.
                if (e.id >= 0 && e.id < 32) {
                    m_Held |= 1u << e.id;
                    m_Down |= 1u << e.id;
                }
                m_MousePosition = e.position;
                break;
            case T::MouseUp:
                if (e.id >= 0 && e.id < 32) {
                    m_Held &= ~(1u << e.id);
                    m_Up |= 1u << e.id;
                }
                m_MousePosition = e.position;
                break;
            case T::MouseMove:
                m_MousePosition = e.position;
                break;
            case T::Wheel:
                m_Wheel += e.wheel;
                break;
            case T::Text:
                break;
            case T::TouchBegan: {
                auto it = find(e.id);
                if (it == m_Touches.end()) {
                    m_Touches.push_back({e.id, e.position, {0, 0}, TouchPhase::Began});
                } else {
                    it->position = e.position;
                }
                break;
            }
            case T::TouchMoved: {
                auto it = find(e.id);
                if (it == m_Touches.end()) break;
                // Sums over the frame: from x 10, moves to 13 and 18 give 3 + 5 = 8.
                it->deltaPosition += e.position - it->position;
                it->position = e.position;
                // A finger that began this frame keeps Began even when it also moved; the delta
                // still shows the move.
                if (it->phase == TouchPhase::Stationary) it->phase = TouchPhase::Moved;
                break;
            }
            case T::TouchEnded:
            case T::TouchCanceled: {
                auto it = find(e.id);
                if (it == m_Touches.end()) break;
                if (it->phase == TouchPhase::Began) {
                    // Seen as down this frame; its end comes with the next one.
                    m_Deferred.push_back(e);
                    // The event leaves this frame's list too, so Events() and Touches() agree. It
                    // was copied above because e refers into m_Frame and is invalid after the
                    // erase.
                    m_Frame.erase(m_Frame.begin() + static_cast<std::ptrdiff_t>(i));
                    // The next event has moved into this slot; the loop's ++i brings the index
                    // back to it.
                    --i;
                    break;
                }
                it->deltaPosition += e.position - it->position;
                it->position = e.position;
                it->phase = e.type == T::TouchEnded ? TouchPhase::Ended : TouchPhase::Canceled;
                break;
            }
        }
    }
}

}  // namespace engine
