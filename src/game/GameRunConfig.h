// The options of one play run: a snapshot of the chosen song and the settings, taken when the song
// is started, so that changing a setting during the run does not reach the run.
#pragma once

#include <string>

#include "game/GameViewMode.h"
#include "library/Folder.h"

class GameRunConfig {
public:
    // The ranges the in-game controls allow; a speed moves in tenths.
    static constexpr double minSpeed = 0.5;
    static constexpr double maxSpeed = 2.0;
    static constexpr double minScrollSpeed = 1.0;
    static constexpr double maxScrollSpeed = 12.0;

    // Stores the song and copies the settings of LocalConfig. The callers then set isPK, roomID,
    // otherNickname and narrow speed, isPhotobomb and isSkipEmptyBar for the kind of start.
    explicit GameRunConfig(const Folder& song);

    // A speed from the settings or from a versus room, within the controls' range, on a tenth;
    // a value that is not a number gives 1.
    static float ClampSpeed(double speed);
    // A play speed within the controls' range, otherwise as it is; a value that is not a number
    // gives 1.
    static float ClampSpeedRange(double speed);
    // A scroll speed within the controls' range; a value that is not a number gives 2.
    static float ClampScrollSpeed(double scrollSpeed);
    // A music volume within 0 to 1; a value that is not a number gives 0.5.
    static float ClampVolume(double volume);

    Folder song;
    float speed = 1.0f;
    float scrollSpeed = 2.0f;
    float volume = 0.5f;
    bool isPK = false;
    bool isNoBG = false;
    bool isMute = true;
    bool isCheat = false;  // the run starts marked as assisted
    bool isTouch = false;
    bool isAutoPlay = false;
    bool is3D = false;
    bool isShowBarLine = true;
    bool isShowLaneLine = true;
    bool isShowBgMask = true;
    bool isPhotobomb = true;
    bool isStrictHH = true;
    bool isBlueBG = true;
    bool isPointer = true;
    bool isRedDot = true;
    bool isMetronome = false;
    bool isSkipEmptyBar = false;
    bool isWaitUserInput = false;
    GameViewMode gameViewMode = GameViewMode::Game;
    int deviceNumber = 1;  // the run clamps it to 1..3
    int laneNumber = 8;    // 8, 5 or 3; the run takes anything else as 8
    int midiInOffset_ms = 0;
    std::string roomID;
    std::string otherNickname;
};
