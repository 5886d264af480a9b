// The zoom's finger.
#include "scenes/parts/TouchZoom.h"

#include <algorithm>

#include "engine/input/PointerInput.h"

// Steps one finger through claim, hold and drag, and turns its vertical travel into a clamped
// zoom. Step must see each frame's touches, since the finger is freed only by its own Ended or
// Canceled.
void TouchZoom::SetScale(float scale) { m_CameraScale = std::clamp(scale, 0.0f, 1.0f); }

bool TouchZoom::Step(const std::vector<engine::Touch>& touches, double now_s) {
    for (const engine::Touch& t : touches) {
        if (t.phase == engine::TouchPhase::Began && m_HoldFinger < 0) {
            m_HoldFinger = t.fingerId;
            m_FingerPos = t.position;
            m_HoldTimer = now_s;
        } else if (t.fingerId == m_HoldFinger) {
            if (t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled) {
                m_HoldFinger = -1;
                m_OrigHoldPos = {0, 0};
            } else if (t.phase == engine::TouchPhase::Moved) {
                m_FingerPos = t.position;
            }
        }
    }
    if (m_HoldFinger < 0) {
        m_OrigHoldPos = {0, 0};
        return false;
    }
    if (now_s - m_HoldTimer <= kHoldTime_s) return false;
    // The drag is anchored where the finger is once the hold time has passed, so earlier movement
    // causes no jump. From scale 0.2, 100 pixels up in y give 0.7.
    if (m_OrigHoldPos == glm::vec2(0, 0)) {
        m_OrigHoldPos = m_FingerPos;
        m_OrigCameraScale = m_CameraScale;
    }
    SetScale(m_OrigCameraScale + (m_FingerPos.y - m_OrigHoldPos.y) * kPerPixel);
    return true;
}
