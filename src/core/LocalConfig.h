// The play and display options ("LocalConfig.json"): public static fields that every part reads
// and writes directly. The key order of the file is the declaration order below.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ConfigFields.h"

class LocalConfig {
public:
    // The defaults are in the field table (LocalConfig.cpp), set before main and again by
    // RestoreDefaults.
    static std::string ver;        // version that wrote the file
    static std::string curDevice;  // "Pad.ini" preset in use
    static int midiOffset;         // input latency offset (ms) of every play run
    static int bgmOffset;          // music offset (ms); charts load shifted by minus this
    static int laneNumber;         // lanes shown: 8, 5 or 3
    static int gameViewMode;       // GameViewMode: Game 0, Mix 1, Staff 2
    static int gameStyle;          // 0 default lane scene, 1 spline lane scene
    static int gameDifficulty;     // power bar: Close 0, Easy 1, Hard 2
    static int deviceNumber;       // players (input devices) in a play, 1 to 3
    static int vSync;              // display sync count
    static double speed;           // play speed
    static double scrollSpeed;     // note scroll speed
    static double volume;          // music volume 0 to 1
    static double bgAlpha;         // opacity of the background video and picture
    static double cameraScale;     // camera zoom of the default lane scene
    static bool isCombineCY2LC;    // fold cymbal chips into left-cymbal chips
    static bool isStrictHH;
    static bool isPointer;
    static bool isWaitUserInput;
    static bool isNoBG;
    static bool isPadCtrl;  // drum pads navigate the screens
    static bool b3D;        // perspective view of the lanes
    static bool isMetro;
    static bool bAutoPlay;
    static bool isSkipEmptyBar;
    static bool bTouch;
    static bool bMute;  // pad hits play no built-in drum sound
    static bool isShowBarLine;
    static bool isShowLaneLine;
    static bool isShowBgMask;
    static bool isShowMissNote;
    static bool isPhotobomb;  // a solo play of a downloaded song opens a versus room
    static bool isUseHostSpeed;
    static std::string toneQuality;                        // key of the drum tone set in `quality`
    static std::string skin;                               // skin folder name
    static std::optional<core::StringMap> defaultSound;    // sound key -> file name
    static std::optional<core::StringMap> quality;         // tone key -> sample folder
    static std::optional<core::StringList> defaultEffect;  // keys of the interface sounds

    // The application version, and fresh `quality`, `defaultEffect` and `defaultSound` tables.
    static void Init();

    // The built-in sounds: key -> file name, in the order they are copied and loaded.
    static std::span<const std::pair<std::string_view, std::string_view>> DefaultSoundTable();

    // Compact JSON text of all fields.
    static std::string ToJson();
    // Applies a file's text: unreadable when it does not parse; a value of the wrong kind costs
    // that field only.
    static core::ApplyReport FromJson(std::string_view text);

    // Every field back to its default (a fresh application, tests).
    static void RestoreDefaults();

    static std::span<const core::ConfigField> Fields();
};
