// This program's key codes (the numbers that key events, the keyboard slot of the pad mapping and
// "Pad.ini" use), and the one table that turns SDL key codes into them.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class KeyCodes {
public:
    // A printable key is its lower-case ASCII character ('a' 97 ... 'z' 122, '0' 48, ' ' 32).
    static constexpr int None = 0;
    static constexpr int Backspace = 8;
    static constexpr int Tab = 9;
    static constexpr int Clear = 12;
    static constexpr int Return = 13;
    static constexpr int Pause = 19;
    static constexpr int Escape = 27;
    static constexpr int Space = 32;
    static constexpr int Delete = 127;
    static constexpr int Keypad0 = 256;  // to Keypad9 265
    static constexpr int KeypadPeriod = 266;
    static constexpr int KeypadDivide = 267;
    static constexpr int KeypadMultiply = 268;
    static constexpr int KeypadMinus = 269;
    static constexpr int KeypadPlus = 270;
    static constexpr int KeypadEnter = 271;
    static constexpr int KeypadEquals = 272;
    static constexpr int UpArrow = 273;
    static constexpr int DownArrow = 274;
    static constexpr int RightArrow = 275;
    static constexpr int LeftArrow = 276;
    static constexpr int Insert = 277;
    static constexpr int Home = 278;
    static constexpr int End = 279;
    static constexpr int PageUp = 280;
    static constexpr int PageDown = 281;
    static constexpr int F1 = 282;  // to F15 296
    static constexpr int F2 = 283;
    static constexpr int F15 = 296;
    static constexpr int Numlock = 300;
    static constexpr int CapsLock = 301;
    static constexpr int ScrollLock = 302;
    static constexpr int RightShift = 303;
    static constexpr int LeftShift = 304;
    static constexpr int RightControl = 305;
    static constexpr int LeftControl = 306;
    static constexpr int RightAlt = 307;
    static constexpr int LeftAlt = 308;
    static constexpr int LeftWindows = 311;
    static constexpr int RightWindows = 312;
    static constexpr int AltGr = 313;
    static constexpr int Help = 315;
    static constexpr int Print = 316;
    static constexpr int SysReq = 317;
    static constexpr int Menu = 319;
    // Game-controller buttons: the first (A) is 330, the others follow in SDL's button order.
    static constexpr int JoystickButton0 = 330;

    // The key code of an SDL key code (SDL_Keycode); None for a key this program has no code for.
    static int FromSdl(int32_t sdlKey);
    // The key's name as the settings screens show it: "A" to "Z", "Quote", "Comma", "Period",
    // "Slash", "Semicolon", "LeftBracket", "RightBracket", digits as "Alpha0".."Alpha9"; the
    // number itself for any other code.
    static std::string Name(int code);
};

}  // namespace engine
