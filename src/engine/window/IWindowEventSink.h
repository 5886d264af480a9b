// Where the window's events go once turned into the engine's terms: key codes of this program,
// positions in screen pixels from the lower-left corner (y up), small finger numbers.
#pragma once

#include <glm/vec2.hpp>
#include <string>

#include "engine/input/KeyInput.h"

namespace engine {

class IWindowEventSink {
public:
    virtual ~IWindowEventSink() = default;
    virtual void OnKey(const KeyEvent& event) = 0;
    // Buttons: 0 left, 1 right, 2 middle.
    virtual void OnMouseButton(int button, bool down, const glm::vec2& position) = 0;
    virtual void OnMouseMove(const glm::vec2& position) = 0;
    // Positive y scrolls up (away from the user).
    virtual void OnWheel(const glm::vec2& delta) = 0;
    virtual void OnFingerDown(int finger, const glm::vec2& position) = 0;
    virtual void OnFingerMove(int finger, const glm::vec2& position) = 0;
    virtual void OnFingerUp(int finger, const glm::vec2& position) = 0;
    // The number of fingers on the screen changed.
    virtual void OnTouchCount(int fingers) = 0;
    virtual void OnText(const std::string& utf8) = 0;
    // The framebuffer's new size in pixels.
    virtual void OnResize(int width, int height) = 0;
    // The user closed the window.
    virtual void OnCloseRequest() = 0;
};

}  // namespace engine
