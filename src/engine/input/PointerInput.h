// Mouse, touch and text-input events, pushed by the window layer (or a test) from any thread and
// taken up once a frame on the main thread. Each frame lists the fingers with their phase; a
// finger that did not move gets Stationary, and one that began and ended in the same frame is
// seen as Began in it and Ended in the next. Positions are screen pixels, origin lower left.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0, 0};
    glm::vec2 deltaPosition{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

struct PointerEvent {
    enum class Type {
        MouseDown,
        MouseUp,
        MouseMove,
        Wheel,
        TouchBegan,
        TouchMoved,
        TouchEnded,
        TouchCanceled,
        Text
    };
    Type type = Type::MouseMove;
    int id = 0;  // mouse button (0 left, 1 right, 2 middle) or finger id
    glm::vec2 position{0, 0};
    glm::vec2 wheel{0, 0};
    std::string text;  // UTF-8, for Text
};

class PointerInput {
public:
    // Any thread.
    void PushMouseButton(int button, bool down, const glm::vec2& position);
    void PushMouseMove(const glm::vec2& position);
    void PushWheel(const glm::vec2& delta);
    // Began, Moved, Ended or Canceled; Stationary is made up by the frame.
    void PushTouch(int fingerId, TouchPhase phase, const glm::vec2& position);
    void PushText(std::string utf8);

    // Main thread, once per frame: takes up what was pushed since the last frame.
    void BeginFrame();

    // This frame's events in the order they came (the canvas walks them).
    const std::vector<PointerEvent>& Events() const { return m_Frame; }
    const std::vector<Touch>& Touches() const { return m_Touches; }
    size_t touchCount() const { return m_Touches.size(); }
    const glm::vec2& mousePosition() const { return m_MousePosition; }
    bool GetMouseButton(int button) const { return Bit(m_Held, button); }
    bool GetMouseButtonDown(int button) const { return Bit(m_Down, button); }
    bool GetMouseButtonUp(int button) const { return Bit(m_Up, button); }
    const glm::vec2& mouseScrollDelta() const { return m_Wheel; }

private:
    static bool Bit(uint32_t bits, int b) { return b >= 0 && b < 32 && (bits >> b) & 1u; }
    void Push(PointerEvent e);

    std::mutex m_Lock;
    std::vector<PointerEvent> m_Queue;  // guarded by m_Lock
    std::vector<PointerEvent> m_Frame;
    std::vector<PointerEvent> m_Deferred;  // a finger's end that waits for the next frame
    std::vector<Touch> m_Touches;
    glm::vec2 m_MousePosition{0, 0};
    glm::vec2 m_Wheel{0, 0};
    uint32_t m_Held = 0, m_Down = 0, m_Up = 0;
};

}  // namespace engine
