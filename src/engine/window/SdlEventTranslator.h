// Turns SDL events into the engine's: keys through the key-code table with SDL's time stamp moved
// onto the runtime's clock, mouse and touch positions flipped to y up and scaled to framebuffer
// pixels, touch fingers numbered from 0, game-controller buttons as key codes. Pure translation:
// no SDL call, so tests feed it events made by hand.
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

#include "engine/window/IWindowEventSink.h"

namespace engine {

class SdlEventTranslator {
public:
    // What the translation needs to know about this moment: SDL's tick count and the runtime's
    // clock read together, and the window's two sizes.
    struct Frame {
        uint32_t sdlTicks = 0;
        double clockSeconds = 0;
        glm::ivec2 windowSize{1, 1};
        glm::ivec2 drawableSize{1, 1};
    };

    explicit SdlEventTranslator(IWindowEventSink& sink) : m_Sink(sink) {}

    void SetFrame(const Frame& frame) { m_Frame = frame; }
    // Hands the event to the sink; true when it was one the engine uses.
    bool Translate(const SDL_Event& event);
    // The key code of a controller button; None for a button this program has no code for.
    static int ControllerButtonCode(int sdlButton);
    int FingersDown() const { return static_cast<int>(m_Fingers.size()); }

private:
    double EventTime_ms(uint32_t timestamp) const;
    glm::vec2 FromWindow(int x, int y) const;
    glm::vec2 FromTouch(float x, float y) const;
    int FingerNumber(int64_t fingerId, bool create);
    void ReleaseFinger(int64_t fingerId);

    IWindowEventSink& m_Sink;
    Frame m_Frame;
    struct Finger {
        int64_t sdlId;
        int number;
    };
    std::vector<Finger> m_Fingers;
};

}  // namespace engine
