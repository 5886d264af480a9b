// The play-run options taken from the song entry and the settings.
#include "game/GameRunConfig.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "charts/ChartMath.h"
#include "core/LocalConfig.h"

namespace {

// Builds the options of a run from a song entry and the stored settings. The constructor copies
// the entry first, then reads LocalConfig, sending speeds, volume and view mode through checks so
// that an out-of-range stored number cannot reach the run. The clamps are static and keep no
// state, so the in-game controls apply the same limits to later changes.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

// The switch compares plain numbers, so a stored value is turned into the enum only after it
// matched a known mode.
GameViewMode ViewModeFromSetting(int value) {
    switch (value) {
        case static_cast<int>(GameViewMode::Mix):
            return GameViewMode::Mix;
        case static_cast<int>(GameViewMode::Staff):
            return GameViewMode::Staff;
        default:
            // A hand-edited settings file can hold any number; the lanes are always there to show.
            return GameViewMode::Game;
    }
}

}  // namespace

GameRunConfig::GameRunConfig(const Folder& entry) : song(entry) {
    speed = ClampSpeed(LocalConfig::speed);
    scrollSpeed = ClampScrollSpeed(LocalConfig::scrollSpeed);
    volume = ClampVolume(LocalConfig::volume);
    isNoBG = LocalConfig::isNoBG;
    isMute = LocalConfig::bMute;
    isCheat = LocalConfig::bAutoPlay;
    isTouch = LocalConfig::bTouch;
    isAutoPlay = LocalConfig::bAutoPlay;
    is3D = LocalConfig::b3D;
    isShowBarLine = LocalConfig::isShowBarLine;
    isShowLaneLine = LocalConfig::isShowLaneLine;
    isShowBgMask = LocalConfig::isShowBgMask;
    isPhotobomb = LocalConfig::isPhotobomb;
    isStrictHH = LocalConfig::isStrictHH;
    isPointer = LocalConfig::isPointer;
    // Either source is enough: a song entry with "ON" starts the metronome even when the setting
    // is off, and no entry text can turn the setting off.
    isMetronome = EqualsAsciiNoCase(song.metro, "on") || LocalConfig::isMetro;
    isSkipEmptyBar = LocalConfig::isSkipEmptyBar;
    isWaitUserInput = LocalConfig::isWaitUserInput;
    gameViewMode = ViewModeFromSetting(LocalConfig::gameViewMode);
    deviceNumber = LocalConfig::deviceNumber;
    laneNumber = LocalConfig::laneNumber;
    midiInOffset_ms = LocalConfig::midiOffset;
}

float GameRunConfig::ClampSpeed(double value) {
    // This must come before the clamp, which would let NaN through. Infinity also gives 1 here,
    // not the nearest limit.
    if (!std::isfinite(value)) return 1.0f;
    // On a tenth, as the controls step it; the sum of many 0.1 steps drifts off one.
    const double tenths = Kessaro::RoundHalfEven(std::clamp(value, minSpeed, maxSpeed) * 10.0);
    // For example 1.26 becomes 12.6 tenths, rounds to 13 and gives 1.3.
    return static_cast<float>(tenths / 10.0);
}

float GameRunConfig::ClampSpeedRange(double value) {
    if (!std::isfinite(value)) return 1.0f;
    return static_cast<float>(std::clamp(value, minSpeed, maxSpeed));
}

float GameRunConfig::ClampScrollSpeed(double value) {
    if (!std::isfinite(value)) return 2.0f;
    return static_cast<float>(std::clamp(value, minScrollSpeed, maxScrollSpeed));
}

float GameRunConfig::ClampVolume(double value) {
    if (!std::isfinite(value)) return 0.5f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}
