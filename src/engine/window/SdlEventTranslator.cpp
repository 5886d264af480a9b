// SDL event translation.
#include "engine/window/SdlEventTranslator.h"

#include <SDL_gamecontroller.h>
#include <SDL_touch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/common.hpp>

#include "engine/input/KeyCodes.h"

namespace engine {

// Turns one SDL event at a time into calls on the sink, converting times and positions with the
// frame snapshot that SetFrame stored beforehand. Translate chooses the case by event type and
// returns false, with no sink call, for events it drops. The small helpers do the arithmetic for
// clocks, window coordinates and touches. The finger list is the only state the events themselves
// change: a finger enters it on going down and leaves it on going up, and the touch count is its
// length. The caller has to refresh the snapshot before each batch, or stamps and positions are
// worked out from old values.
int SdlEventTranslator::ControllerButtonCode(int sdlButton) {
    // The direction pad moves like the arrow keys through menus.
    switch (sdlButton) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return KeyCodes::UpArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return KeyCodes::DownArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return KeyCodes::LeftArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return KeyCodes::RightArrow;
        default:
            break;
    }
    // The pad directions have already returned, so the upper bound turns away what SDL numbers
    // after them, such as paddles. Buttons below it keep their order: SDL's button 3 becomes
    // JoystickButton0 + 3.
    if (sdlButton < 0 || sdlButton >= SDL_CONTROLLER_BUTTON_DPAD_UP) return KeyCodes::None;
    return KeyCodes::JoystickButton0 + sdlButton;
}

double SdlEventTranslator::EventTime_ms(uint32_t timestamp) const {
    // SDL stamps events in whole milliseconds since its start; the age of the event moves it
    // onto the runtime's clock. A stamp from the future (wrapped ticks) counts as now.
    const int64_t age = static_cast<int64_t>(m_Frame.sdlTicks) - static_cast<int64_t>(timestamp);
    // With sdlTicks 5000, a stamp of 4990 and the clock at 12.0 s, the age is 10 and the result
    // 11990 ms. An age of a minute or more is taken as now, like a negative one.
    const double ageMs = age > 0 && age < 60000 ? static_cast<double>(age) : 0.0;
    // An event older than the runtime's clock would come out negative; it is held at 0.
    return std::max(0.0, m_Frame.clockSeconds * 1000.0 - ageMs);
}

glm::vec2 SdlEventTranslator::FromWindow(int x, int y) const {
    // At least 1 in each direction, so a window reported with size 0 does not cause a division by
    // zero.
    const glm::vec2 win = glm::max(glm::vec2(m_Frame.windowSize), glm::vec2(1));
    const glm::vec2 px(m_Frame.drawableSize);
    const float sx = px.x / win.x, sy = px.y / win.y;
    // In a 1280x720 window with a 2560x1440 framebuffer, the point (100, 50) becomes (200, 1340).
    // The flip uses the framebuffer height, so y has to be scaled before it is subtracted.
    return {static_cast<float>(x) * sx, px.y - static_cast<float>(y) * sy};
}

glm::vec2 SdlEventTranslator::FromTouch(float x, float y) const {
    const glm::vec2 px(m_Frame.drawableSize);
    // SDL gives touches as fractions of the window from its top left. The clamp puts a finger
    // beyond the edge on the edge: on 800x600, (0.25, 1.2) becomes (200, 0).
    return {std::clamp(x, 0.0f, 1.0f) * px.x, (1.0f - std::clamp(y, 0.0f, 1.0f)) * px.y};
}

// Only a finger going down passes create. Moves and lifts look the number up and get -1 for an id
// that is not in the list. A second down with a known id gets its old number and adds no entry.
int SdlEventTranslator::FingerNumber(int64_t fingerId, bool create) {
    for (const auto& f : m_Fingers) {
        if (f.sdlId == fingerId) return f.number;
    }
    if (!create) return -1;
    // The lowest number no finger on the screen has.
    int n = 0;
    // With 0 and 2 in use the new finger gets 1. Numbers of fingers already down never shift.
    while (std::any_of(m_Fingers.begin(), m_Fingers.end(), [n](const Finger& f) { return f.number == n; }))
        ++n;
    m_Fingers.push_back({fingerId, n});
    return n;
}

// Frees the number for the next finger that goes down; an unknown id changes nothing.
void SdlEventTranslator::ReleaseFinger(int64_t fingerId) {
    m_Fingers.erase(std::remove_if(m_Fingers.begin(), m_Fingers.end(),
                                   [fingerId](const Finger& f) { return f.sdlId == fingerId; }),
                    m_Fingers.end());
}

bool SdlEventTranslator::Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyEvent k;
            k.keyCode = KeyCodes::FromSdl(e.key.keysym.sym);
            k.down = e.type == SDL_KEYDOWN;
            k.repeat = e.key.repeat != 0;
            const uint16_t mod = e.key.keysym.mod;
            k.alt = (mod & KMOD_ALT) != 0;
            k.control = (mod & KMOD_CTRL) != 0;
            k.shift = (mod & KMOD_SHIFT) != 0;
            // EventTime_ms works in milliseconds, while the key event carries seconds.
            k.time_s = EventTime_ms(e.key.timestamp) / 1000.0;
            if (k.keyCode == KeyCodes::None) return false;
            m_Sink.OnKey(k);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            KeyEvent k;
            k.keyCode = ControllerButtonCode(e.cbutton.button);
            k.down = e.type == SDL_CONTROLLERBUTTONDOWN;
            k.time_s = EventTime_ms(e.cbutton.timestamp) / 1000.0;
            if (k.keyCode == KeyCodes::None) return false;
            m_Sink.OnKey(k);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches come as finger events; SDL's mouse copies of them would count twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            // Stays -1 for the extra side buttons, which are then dropped.
            int button = -1;
            if (e.button.button == SDL_BUTTON_LEFT) button = 0;
            if (e.button.button == SDL_BUTTON_RIGHT) button = 1;
            if (e.button.button == SDL_BUTTON_MIDDLE) button = 2;
            if (button < 0) return false;
            m_Sink.OnMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, FromWindow(e.button.x, e.button.y));
            return true;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            m_Sink.OnMouseMove(FromWindow(e.motion.x, e.motion.y));
            return true;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
            glm::vec2 d(e.wheel.preciseX, e.wheel.preciseY);
            // Whole steps stand in only when both precise values are zero, so a fine scroll of
            // 0.25 reaches the sink as 0.25 and is not lost as a whole step of 0.
            if (d == glm::vec2(0)) d = {static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)};
            // SDL reports both axes negated for a flipped wheel; negating again restores the
            // sink's direction.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) d = -d;
            m_Sink.OnWheel(d);
            return true;
        }
        case SDL_FINGERDOWN: {
            const int n = FingerNumber(e.tfinger.fingerId, true);
            // The finger is already in the list here, so the count that follows includes it: the
            // first touch gives finger 0, then count 1.
            m_Sink.OnFingerDown(n, FromTouch(e.tfinger.x, e.tfinger.y));
            m_Sink.OnTouchCount(FingersDown());
            return true;
        }
        case SDL_FINGERMOTION: {
            const int n = FingerNumber(e.tfinger.fingerId, false);
            if (n < 0) return false;  // a finger that went down before the window had focus
            m_Sink.OnFingerMove(n, FromTouch(e.tfinger.x, e.tfinger.y));
            return true;
        }
        case SDL_FINGERUP: {
            const int n = FingerNumber(e.tfinger.fingerId, false);
            if (n < 0) return false;
            // The number was read before the entry goes, and the entry goes before the count is
            // sent, so lifting the last finger reports 0.
            ReleaseFinger(e.tfinger.fingerId);
            m_Sink.OnFingerUp(n, FromTouch(e.tfinger.x, e.tfinger.y));
            m_Sink.OnTouchCount(FingersDown());
            return true;
        }
        case SDL_TEXTINPUT:
            // The length is bounded by the array, so text without a terminator is not read past
            // its end.
            m_Sink.OnText(std::string(e.text.text, strnlen(e.text.text, sizeof(e.text.text))));
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The event carries the new size in window coordinates; the frame's sizes were
                // read before it and only give the pixels per window unit.
                const glm::vec2 win = glm::max(glm::vec2(m_Frame.windowSize), glm::vec2(1));
                // With a 1280x720 window over a 2560x1440 framebuffer this is 2 each way, and an
                // event for 1000x600 reports 2000x1200.
                const glm::vec2 perUnit = glm::vec2(m_Frame.drawableSize) / win;
                m_Sink.OnResize(static_cast<int>(std::lround(e.window.data1 * perUnit.x)),
                                static_cast<int>(std::lround(e.window.data2 * perUnit.y)));
                return true;
            }
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                m_Sink.OnCloseRequest();
                return true;
            }
            return false;
        case SDL_QUIT:
            // SDL also sends this after the last window's close event, so one close can reach the
            // sink twice.
            m_Sink.OnCloseRequest();
            return true;
        default:
            return false;
    }
}

}  // namespace engine
