// SDL events made by hand, turned into the engine's events: key codes and time stamps, positions
// flipped to y up and scaled to pixels, finger numbers, controller buttons.
#include <SDL_events.h>
#include <SDL_touch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/KeyCodes.h"
#include "engine/window/SdlEventTranslator.h"

namespace {

using engine::KeyCodes;

// Keys are kept as whole events so a test can check their fields and time. The pointer, finger,
// text and window calls share one list of strings, so a single comparison shows a wrong value, a
// wrong order, a missing call or an extra one.
struct RecordingSink : engine::IWindowEventSink {
    std::vector<engine::KeyEvent> keys;
    std::vector<std::string> log;
    // No count can be -1, so a test expecting 0 fails if OnTouchCount was never called.
    int touchCount = -1;
    // The cast cuts fractions toward zero, so the log compares whole numbers only: 20.9 is logged
    // as 20 and -0.5 as 0.
    static std::string P(const glm::vec2& p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    void OnKey(const engine::KeyEvent& e) override { keys.push_back(e); }
    void OnMouseButton(int b, bool down, const glm::vec2& p) override {
        log.push_back("button " + std::to_string(b) + (down ? " down " : " up ") + P(p));
    }
    void OnMouseMove(const glm::vec2& p) override { log.push_back("move " + P(p)); }
    void OnWheel(const glm::vec2& d) override { log.push_back("wheel " + P(d)); }
    void OnFingerDown(int f, const glm::vec2& p) override {
        log.push_back("finger " + std::to_string(f) + " down " + P(p));
    }
    void OnFingerMove(int f, const glm::vec2& p) override {
        log.push_back("finger " + std::to_string(f) + " move " + P(p));
    }
    void OnFingerUp(int f, const glm::vec2& p) override {
        log.push_back("finger " + std::to_string(f) + " up " + P(p));
    }
    void OnTouchCount(int n) override { touchCount = n; }
    void OnText(const std::string& t) override { log.push_back("text " + t); }
    void OnResize(int w, int h) override {
        log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnCloseRequest() override { log.push_back("close"); }
};

// A window of 640 x 360 points drawn at 1280 x 720 pixels (a high-density screen), at SDL tick
// 5000 = 12.5 s on the runtime's clock.
engine::SdlEventTranslator::Frame TwoXFrame() { return {5000, 12.5, {640, 360}, {1280, 720}}; }

// Zeroing the whole event leaves key.state at 0, which is SDL_RELEASED, even for SDL_KEYDOWN. The
// tests still expect down to be true there, so it has to follow the event's type.
SDL_Event Key(Uint32 type, SDL_Keycode sym, Uint16 mod, Uint32 timestamp, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.timestamp = timestamp;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

TEST(SdlEventTranslator, TurnsKeysIntoKeyCodesWithTheirTimeOnTheRuntimeClock) {
    struct Case {
        SDL_Event event;
        int code;
        bool down, repeat, alt, control, shift;
        // The frame's 12500 ms less the event's age, its distance from tick 5000: a stamp of 4000
        // gives 12500 - 1000 = 11500. The stamp of 6000 guards against unsigned subtraction, where
        // 5000 - 6000 would wrap to an age of about 4.29 billion ms.
        double time_ms;
        const char* why;
    };
    const Case cases[] = {
        {Key(SDL_KEYDOWN, SDLK_a, 0, 5000), 'a', true, false, false, false, false, 12500,
         "a key of this moment"},
        {Key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, 4990), 'a', true, false, false, false, true, 12490,
         "10 ms old: 10 ms before now; shift does not make it upper case"},
        {Key(SDL_KEYUP, SDLK_DELETE, KMOD_RCTRL | KMOD_LALT, 4000), KeyCodes::Delete, false, false, true,
         true, false, 11500, "release with both modifiers"},
        {Key(SDL_KEYDOWN, SDLK_F13, 0, 5000, 1), KeyCodes::F1 + 12, true, true, false, false, false, 12500,
         "a held key's repeat is marked"},
        {Key(SDL_KEYDOWN, SDLK_UP, 0, 6000), KeyCodes::UpArrow, true, false, false, false, false, 12500,
         "a stamp after the frame's tick counts as now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case has its own sink and translator, so the one expected key is at index 0 and
        // nothing carries over.
        RecordingSink sink;
        engine::SdlEventTranslator t(sink);
        t.SetFrame(TwoXFrame());
        EXPECT_TRUE(t.Translate(c.event));
        ASSERT_EQ(sink.keys.size(), 1u);
        const auto& k = sink.keys[0];
        EXPECT_EQ(k.keyCode, c.code);
        EXPECT_EQ(k.down, c.down);
        EXPECT_EQ(k.repeat, c.repeat);
        EXPECT_EQ(k.alt, c.alt);
        EXPECT_EQ(k.control, c.control);
        EXPECT_EQ(k.shift, c.shift);
        EXPECT_NEAR(k.time_s * 1000.0, c.time_ms, 1e-9);
    }
}

TEST(SdlEventTranslator, DropsKeysWithoutACode) {
    RecordingSink sink;
    engine::SdlEventTranslator t(sink);
    t.SetFrame(TwoXFrame());
    // False together with an empty list: the key must not reach the sink as an event with
    // KeyCodes::None.
    EXPECT_FALSE(t.Translate(Key(SDL_KEYDOWN, SDLK_AUDIOPLAY, 0, 5000)));
    EXPECT_TRUE(sink.keys.empty());
}

TEST(SdlEventTranslator, GivesControllerButtonsKeyCodes) {
    struct Case {
        int button;
        int code;
        const char* why;
    };
    // Plain buttons are 330 plus SDL's number: A is 0, B is 1 and START is 6, giving 336. The
    // direction pad leaves that row, or DPAD_LEFT, 13 in SDL, would be 343. INVALID is -1 and must
    // not come out as 329.
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 330, "the first button is the first joystick button code"},
        {SDL_CONTROLLER_BUTTON_B, 331, "then in SDL's order"},
        {SDL_CONTROLLER_BUTTON_START, 336, "start"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCodes::LeftArrow, "the direction pad moves like the arrows"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCodes::DownArrow, "down"},
        {SDL_CONTROLLER_BUTTON_INVALID, KeyCodes::None, "no button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::SdlEventTranslator::ControllerButtonCode(c.button), c.code);
    }
    // The table above checks only the static lookup. This release goes through Translate, so it
    // also checks the direction and the time: 5000 - 4900 = 100 ms before 12.5 s is 12.4 s.
    RecordingSink sink;
    engine::SdlEventTranslator t(sink);
    t.SetFrame(TwoXFrame());
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    e.cbutton.timestamp = 4900;
    ASSERT_TRUE(t.Translate(e));
    ASSERT_EQ(sink.keys.size(), 1u);
    EXPECT_EQ(sink.keys[0].keyCode, 330);
    EXPECT_FALSE(sink.keys[0].down);
    EXPECT_NEAR(sink.keys[0].time_s, 12.4, 1e-12);
}

TEST(SdlEventTranslator, PutsPointerPositionsInPixelsFromTheLowerLeft) {
    RecordingSink sink;
    engine::SdlEventTranslator t(sink);
    t.SetFrame(TwoXFrame());
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 10;
    down.button.y = 20;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    // SDL numbers left 1 and right 3 while the log expects 0 and 1, so subtracting one is not
    // enough: right would come out as 2.
    up.button.button = SDL_BUTTON_RIGHT;
    up.button.x = 640;
    up.button.y = 360;
    SDL_Event fromTouch = down;
    // SDL marks mouse events it makes from touches with this id. The touch also comes as a finger
    // event, so passing both on would count one press twice.
    fromTouch.button.which = SDL_TOUCH_MOUSEID;
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 320;
    move.motion.y = 0;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2;
    SDL_Event flipped = wheel;
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    for (const auto& e : {down, up, fromTouch, move, wheel, flipped}) t.Translate(e);
    const std::vector<std::string> expected = {
        "button 0 down 20,680",  // (10, 20) points from the top: twice that, flipped
        "button 1 up 1280,0",    // the lower-right corner
        // the mouse copy of a touch is dropped
        "move 640,720",  // the top edge
        "wheel 0,2",
        "wheel 0,-2",  // a flipped wheel turns the other way
    };
    // Six events against five entries: the missing one is fromTouch.
    EXPECT_EQ(sink.log, expected);
}

TEST(SdlEventTranslator, NumbersFingersFromZeroAndCountsThem) {
    RecordingSink sink;
    engine::SdlEventTranslator t(sink);
    t.SetFrame(TwoXFrame());
    // SDL gives finger positions as fractions of the window, not points, so only the pixel size
    // scales them: (0.5, 0.5) becomes 0.5 * 1280 = 640 and (1 - 0.5) * 720 = 360.
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    };
    t.Translate(finger(SDL_FINGERDOWN, 9001, 0.5f, 0.5f));
    t.Translate(finger(SDL_FINGERDOWN, 77, 0.0f, 1.0f));
    EXPECT_EQ(sink.touchCount, 2);
    // Unheld, y would be (1 - 1.5) * 720 = -360; x is 0.25 * 1280 = 320.
    t.Translate(finger(SDL_FINGERMOTION, 77, 0.25f, 1.5f));
    // Lifting 9001 frees number 0 while 77 keeps number 1. Fingers still down are not renumbered,
    // so 555 takes 0 next.
    t.Translate(finger(SDL_FINGERUP, 9001, 0.5f, 0.5f));
    EXPECT_EQ(sink.touchCount, 1);
    t.Translate(finger(SDL_FINGERDOWN, 555, 1.0f, 0.0f));
    EXPECT_FALSE(t.Translate(finger(SDL_FINGERMOTION, 4242, 0.1f, 0.1f)));
    t.Translate(finger(SDL_FINGERUP, 77, 0.25f, 1.0f));
    t.Translate(finger(SDL_FINGERUP, 555, 1.0f, 0.0f));
    EXPECT_EQ(sink.touchCount, 0);
    const std::vector<std::string> expected = {
        "finger 0 down 640,360",
        "finger 1 down 0,0",
        "finger 1 move 320,0",  // a position past the edge is held at it
        "finger 0 up 640,360",
        "finger 0 down 1280,720",  // the lowest free number comes back
        // a finger never seen going down moves nothing
        "finger 1 up 320,0",
        "finger 0 up 1280,720",
    };
    EXPECT_EQ(sink.log, expected);
}

TEST(SdlEventTranslator, PassesTextResizeAndClose) {
    RecordingSink sink;
    engine::SdlEventTranslator t(sink);
    t.SetFrame(TwoXFrame());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text field is a fixed array; snprintf keeps the copy within it and ends it with a zero.
    // The character takes three bytes in UTF-8, which must arrive unchanged.
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "鼓");
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // The new size in window units; the frame's sizes are the ones from before the change.
    resized.window.data1 = 500;
    resized.window.data2 = 350;
    // Closing the last window normally makes SDL send SDL_QUIT as well, so a sink must bear two
    // close requests for one action.
    SDL_Event close = resized;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (const auto& e : {text, resized, close, quit}) EXPECT_TRUE(t.Translate(e));
    // The frame gives only the ratio, 1280 / 640 = 2, so 500 x 350 becomes 1000 x 700.
    const std::vector<std::string> expected = {"text 鼓", "resize 1000x700", "close", "close"};
    EXPECT_EQ(sink.log, expected);
}

}  // namespace
