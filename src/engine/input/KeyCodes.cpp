// The SDL key table. Printable keys are their own character in SDL too; every other key SDL
// numbers from its scancode, so those are listed one by one.
#include "engine/input/KeyCodes.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace engine {
namespace {

// Translates SDL key codes into the program's own numbers and gives those numbers names. FromSdl
// passes printable ASCII through and looks other keys up in this table, while Name works on the
// translated code alone. The entries with an offset rely on the KeyCodes values running in
// sequence: keypad 7 is Keypad0 + 7, and F14 is F1 + 13. Several SDL keys may share one code, as
// the two menu keys do, so the mapping cannot be reversed without choosing between them.
constexpr std::pair<SDL_Keycode, int> kTable[] = {
    {SDLK_BACKSPACE, KeyCodes::Backspace},
    {SDLK_TAB, KeyCodes::Tab},
    {SDLK_CLEAR, KeyCodes::Clear},
    {SDLK_RETURN, KeyCodes::Return},
    {SDLK_PAUSE, KeyCodes::Pause},
    {SDLK_ESCAPE, KeyCodes::Escape},
    {SDLK_DELETE, KeyCodes::Delete},
    {SDLK_KP_0, KeyCodes::Keypad0},
    {SDLK_KP_1, KeyCodes::Keypad0 + 1},
    {SDLK_KP_2, KeyCodes::Keypad0 + 2},
    {SDLK_KP_3, KeyCodes::Keypad0 + 3},
    {SDLK_KP_4, KeyCodes::Keypad0 + 4},
    {SDLK_KP_5, KeyCodes::Keypad0 + 5},
    {SDLK_KP_6, KeyCodes::Keypad0 + 6},
    {SDLK_KP_7, KeyCodes::Keypad0 + 7},
    {SDLK_KP_8, KeyCodes::Keypad0 + 8},
    {SDLK_KP_9, KeyCodes::Keypad0 + 9},
    {SDLK_KP_PERIOD, KeyCodes::KeypadPeriod},
    {SDLK_KP_DIVIDE, KeyCodes::KeypadDivide},
    {SDLK_KP_MULTIPLY, KeyCodes::KeypadMultiply},
    {SDLK_KP_MINUS, KeyCodes::KeypadMinus},
    {SDLK_KP_PLUS, KeyCodes::KeypadPlus},
    {SDLK_KP_ENTER, KeyCodes::KeypadEnter},
    {SDLK_KP_EQUALS, KeyCodes::KeypadEquals},
    {SDLK_UP, KeyCodes::UpArrow},
    {SDLK_DOWN, KeyCodes::DownArrow},
    {SDLK_RIGHT, KeyCodes::RightArrow},
    {SDLK_LEFT, KeyCodes::LeftArrow},
    {SDLK_INSERT, KeyCodes::Insert},
    {SDLK_HOME, KeyCodes::Home},
    {SDLK_END, KeyCodes::End},
    {SDLK_PAGEUP, KeyCodes::PageUp},
    {SDLK_PAGEDOWN, KeyCodes::PageDown},
    {SDLK_F1, KeyCodes::F1},
    {SDLK_F2, KeyCodes::F1 + 1},
    {SDLK_F3, KeyCodes::F1 + 2},
    {SDLK_F4, KeyCodes::F1 + 3},
    {SDLK_F5, KeyCodes::F1 + 4},
    {SDLK_F6, KeyCodes::F1 + 5},
    {SDLK_F7, KeyCodes::F1 + 6},
    {SDLK_F8, KeyCodes::F1 + 7},
    {SDLK_F9, KeyCodes::F1 + 8},
    {SDLK_F10, KeyCodes::F1 + 9},
    {SDLK_F11, KeyCodes::F1 + 10},
    {SDLK_F12, KeyCodes::F1 + 11},
    {SDLK_F13, KeyCodes::F1 + 12},
    {SDLK_F14, KeyCodes::F1 + 13},
    {SDLK_F15, KeyCodes::F15},
    {SDLK_NUMLOCKCLEAR, KeyCodes::Numlock},
    {SDLK_CAPSLOCK, KeyCodes::CapsLock},
    {SDLK_SCROLLLOCK, KeyCodes::ScrollLock},
    {SDLK_RSHIFT, KeyCodes::RightShift},
    {SDLK_LSHIFT, KeyCodes::LeftShift},
    {SDLK_RCTRL, KeyCodes::RightControl},
    {SDLK_LCTRL, KeyCodes::LeftControl},
    {SDLK_RALT, KeyCodes::RightAlt},
    {SDLK_LALT, KeyCodes::LeftAlt},
    {SDLK_LGUI, KeyCodes::LeftWindows},
    {SDLK_RGUI, KeyCodes::RightWindows},
    {SDLK_MODE, KeyCodes::AltGr},
    {SDLK_HELP, KeyCodes::Help},
    {SDLK_PRINTSCREEN, KeyCodes::Print},
    {SDLK_SYSREQ, KeyCodes::SysReq},
    {SDLK_MENU, KeyCodes::Menu},
    // The menu key of PC keyboards: X11 and Windows report it as SDL's Application key.
    {SDLK_APPLICATION, KeyCodes::Menu},
};

}  // namespace

// Tries the ranges before the table, so a printable key never reaches the search. A key found in
// neither gives None.
int KeyCodes::FromSdl(int32_t sdlKey) {
    // Capitals fold to lower case, so a letter has one code whichever form comes in: 'A' (65)
    // becomes 65 - 65 + 97 = 97, the same as 'a'.
    if (sdlKey >= 'A' && sdlKey <= 'Z') return sdlKey - 'A' + 'a';
    // Space to tilde is 32 to 126. Backspace (8), Tab (9), Return (13), Escape (27) and Delete
    // (127) are characters too but fall outside it, which is why the table lists them.
    if (sdlKey >= ' ' && sdlKey <= '~') return sdlKey;
    const auto it = std::find_if(std::begin(kTable), std::end(kTable),
                                 [sdlKey](const auto& entry) { return entry.first == sdlKey; });
    return it == std::end(kTable) ? None : it->second;
}

// Takes codes as FromSdl returns them, so letters are expected in lower case and come out as
// capitals: 97 gives "A". A capital's own code, 65, is not a letter here and gives "65".
std::string KeyCodes::Name(int code) {
    if (code >= 'a' && code <= 'z') return std::string(1, static_cast<char>(code - 'a' + 'A'));
    // The prefix keeps a digit key's name apart from a bare number: '7' is code 55 and gives
    // "Alpha7", while "55" would be its plain number.
    if (code >= '0' && code <= '9') return "Alpha" + std::string(1, static_cast<char>(code));
    switch (code) {
        case '\'':
            return "Quote";
        case ',':
            return "Comma";
        case '.':
            return "Period";
        case '/':
            return "Slash";
        case ';':
            return "Semicolon";
        case '[':
            return "LeftBracket";
        case ']':
            return "RightBracket";
        case Space:
            return "Space";
        default:
            // Every code without a name above still gets a distinct text, its decimal number: '-'
            // gives "45". Keys from the table, such as the arrows and function keys, have no names
            // of their own here.
            return std::to_string(code);
    }
}

}  // namespace engine
