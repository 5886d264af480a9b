// The table from SDL key codes to this program's key codes.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <set>

#include "engine/input/KeyCodes.h"

namespace {

using engine::KeyCodes;

// Checks KeyCodes::FromSdl from two sides. A table first pins the exact code for chosen keys,
// including those that must give 0; a longer list then only asks that each key has a code and that
// no code comes up twice. The tests share no state, so a key can be added to either one alone.
TEST(KeyCodes, MapsSdlKeysToTheProgramsCodes) {
    struct Case {
        SDL_Keycode sdl;
        int code;
        const char* why;
    };
    // ASCII keys keep their character's value, while keys such as the arrows, which SDL numbers
    // far above ASCII, are moved to codes from 256 up. Runs are checked at their ends: F1 is 282,
    // so F12 is 282 + 11 = 293, and F13 goes on at 294 although SDL's own values jump there.
    const Case cases[] = {
        {SDLK_a, 97, "letters are lower-case ASCII"},
        {SDLK_l, 108, "L"},
        {SDLK_z, 122, "Z"},
        {'A', 97, "an upper-case letter still gives the lower-case code"},
        {SDLK_0, 48, "digits"},
        {SDLK_9, 57, "digits"},
        {SDLK_SPACE, 32, "space"},
        {SDLK_SLASH, '/', "punctuation is its character"},
        {SDLK_BACKSPACE, 8, "Backspace"},
        {SDLK_TAB, 9, "Tab"},
        {SDLK_RETURN, 13, "Return"},
        {SDLK_ESCAPE, 27, "Escape"},
        {SDLK_DELETE, 127, "Delete"},
        {SDLK_UP, 273, "Up"},
        {SDLK_DOWN, 274, "Down"},
        {SDLK_RIGHT, 275, "Right"},
        {SDLK_LEFT, 276, "Left"},
        {SDLK_INSERT, 277, "Insert"},
        {SDLK_F1, 282, "F1"},
        {SDLK_F12, 293, "F12"},
        {SDLK_F13, 294, "F13 is not next to F12 in SDL"},
        {SDLK_F15, 296, "F15"},
        {SDLK_KP_0, 256, "keypad keys are not the digits"},
        {SDLK_KP_ENTER, 271, "keypad Enter is not Return"},
        {SDLK_LSHIFT, 304, "left shift"},
        {SDLK_MENU, 319, "Menu"},
        {SDLK_APPLICATION, 319, "the PC keyboard's menu key, which SDL names Application"},
        {SDLK_VOLUMEUP, 0, "a key without a code"},
        {0xE9, 0, "a character beyond ASCII"},
        {SDLK_UNKNOWN, 0, "SDL's unknown key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(KeyCodes::FromSdl(c.sdl), c.code);
    }
}

TEST(KeyCodes, NoTwoSdlKeysShareACode) {
    // SDLK_APPLICATION is left out because it shares 319 with SDLK_MENU on purpose, as the table
    // above shows. SDLK_a and SDLK_SPACE stand for the ASCII keys, in case a moved key lands on
    // one of them.
    const SDL_Keycode keys[] = {
        SDLK_BACKSPACE,    SDLK_TAB,         SDLK_CLEAR,      SDLK_RETURN,  SDLK_PAUSE,    SDLK_ESCAPE,
        SDLK_DELETE,       SDLK_KP_0,        SDLK_KP_1,       SDLK_KP_2,    SDLK_KP_3,     SDLK_KP_4,
        SDLK_KP_5,         SDLK_KP_6,        SDLK_KP_7,       SDLK_KP_8,    SDLK_KP_9,     SDLK_KP_PERIOD,
        SDLK_KP_DIVIDE,    SDLK_KP_MULTIPLY, SDLK_KP_MINUS,   SDLK_KP_PLUS, SDLK_KP_ENTER, SDLK_KP_EQUALS,
        SDLK_UP,           SDLK_DOWN,        SDLK_RIGHT,      SDLK_LEFT,    SDLK_INSERT,   SDLK_HOME,
        SDLK_END,          SDLK_PAGEUP,      SDLK_PAGEDOWN,   SDLK_F1,      SDLK_F2,       SDLK_F3,
        SDLK_F4,           SDLK_F5,          SDLK_F6,         SDLK_F7,      SDLK_F8,       SDLK_F9,
        SDLK_F10,          SDLK_F11,         SDLK_F12,        SDLK_F13,     SDLK_F14,      SDLK_F15,
        SDLK_NUMLOCKCLEAR, SDLK_CAPSLOCK,    SDLK_SCROLLLOCK, SDLK_RSHIFT,  SDLK_LSHIFT,   SDLK_RCTRL,
        SDLK_LCTRL,        SDLK_RALT,        SDLK_LALT,       SDLK_LGUI,    SDLK_RGUI,     SDLK_MODE,
        SDLK_HELP,         SDLK_PRINTSCREEN, SDLK_SYSREQ,     SDLK_MENU,    SDLK_a,        SDLK_SPACE,
    };
    std::set<int> seen;
    for (SDL_Keycode key : keys) {
        const int code = KeyCodes::FromSdl(key);
        // Checked apart from the set, so that even a single key without a code fails, not just the
        // second one.
        EXPECT_NE(code, KeyCodes::None) << key;
        // The second member of insert's result is false when the code was already in the set,
        // which is how a duplicate shows.
        EXPECT_TRUE(seen.insert(code).second) << "code " << code << " twice";
    }
}

}  // namespace
