// The settings record's field table (names, order and defaults) and its reset tables.
#include "core/LocalConfig.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/Runtime.h"

// Zero until the table below sets them (same file, so this runs first).
std::string LocalConfig::ver;
// Objects in one file are initialised in order of definition, so these definitions stay above
// kDefaultsApplied; a string's constructor then cannot run after its default has been stored.
std::string LocalConfig::curDevice;
int LocalConfig::midiOffset;
int LocalConfig::bgmOffset;
int LocalConfig::laneNumber;
int LocalConfig::gameViewMode;
int LocalConfig::gameStyle;
int LocalConfig::gameDifficulty;
int LocalConfig::deviceNumber;
int LocalConfig::vSync;
double LocalConfig::speed;
double LocalConfig::scrollSpeed;
double LocalConfig::volume;
double LocalConfig::bgAlpha;
double LocalConfig::cameraScale;
bool LocalConfig::isCombineCY2LC;
bool LocalConfig::isStrictHH;
bool LocalConfig::isPointer;
bool LocalConfig::isWaitUserInput;
bool LocalConfig::isNoBG;
bool LocalConfig::isPadCtrl;
bool LocalConfig::b3D;
bool LocalConfig::isMetro;
bool LocalConfig::bAutoPlay;
bool LocalConfig::isSkipEmptyBar;
bool LocalConfig::bTouch;
bool LocalConfig::bMute;
bool LocalConfig::isShowBarLine;
bool LocalConfig::isShowLaneLine;
bool LocalConfig::isShowBgMask;
bool LocalConfig::isShowMissNote;
bool LocalConfig::isPhotobomb;
bool LocalConfig::isUseHostSpeed;
std::string LocalConfig::toneQuality;
std::string LocalConfig::skin;
// These three are optional so that having no table differs from having an empty one; Init gives
// each a value.
std::optional<core::StringMap> LocalConfig::defaultSound;
std::optional<core::StringMap> LocalConfig::quality;
std::optional<core::StringList> LocalConfig::defaultEffect;

namespace {

using core::ConfigField;
using L = LocalConfig;

// Single-precision values widened, as the file has always held them.
constexpr double kBgAlpha = static_cast<double>(0.3f);
// Widening 0.8f gives about 0.800000012, which is a different double from the literal 0.8.
constexpr double kCameraScale = static_cast<double>(0.8f);

// Each row ties a file key to the address of a static field and its default, written in the
// field's own kind: 1.0 for the double speed, 1 for the int vSync. The array is built on the first
// call, so it is ready even when kDefaultsApplied asks for it before main. Adding a field means
// adding a row and raising the size of 38 in both places.
const std::array<ConfigField, 38>& Table() {
    static const std::array<ConfigField, 38> table = {{
        {"ver", &L::ver, std::string()},
        {"curDevice", &L::curDevice, std::string("Default")},
        {"midiOffset", &L::midiOffset, 170},
        {"bgmOffset", &L::bgmOffset, 30},
        {"laneNumber", &L::laneNumber, 8},
        {"gameViewMode", &L::gameViewMode, 0},
        {"gameStyle", &L::gameStyle, 0},
        {"gameDifficulty", &L::gameDifficulty, 0},
        {"deviceNumber", &L::deviceNumber, 1},
        {"vSync", &L::vSync, 1},
        {"speed", &L::speed, 1.0},
        {"scrollSpeed", &L::scrollSpeed, 2.0},
        {"volume", &L::volume, 0.5},
        {"bgAlpha", &L::bgAlpha, kBgAlpha},
        {"cameraScale", &L::cameraScale, kCameraScale},
        {"isCombineCY2LC", &L::isCombineCY2LC, false},
        {"isStrictHH", &L::isStrictHH, false},
        {"isPointer", &L::isPointer, false},
        {"isWaitUserInput", &L::isWaitUserInput, false},
        {"isNoBG", &L::isNoBG, false},
        {"isPadCtrl", &L::isPadCtrl, true},
        {"b3D", &L::b3D, true},
        {"isMetro", &L::isMetro, false},
        {"bAutoPlay", &L::bAutoPlay, false},
        {"isSkipEmptyBar", &L::isSkipEmptyBar, false},
        {"bTouch", &L::bTouch, false},
        {"bMute", &L::bMute, true},
        {"isShowBarLine", &L::isShowBarLine, true},
        {"isShowLaneLine", &L::isShowLaneLine, true},
        {"isShowBgMask", &L::isShowBgMask, true},
        {"isShowMissNote", &L::isShowMissNote, true},
        {"isPhotobomb", &L::isPhotobomb, true},
        {"isUseHostSpeed", &L::isUseHostSpeed, false},
        {"toneQuality", &L::toneQuality, std::string("22kHz")},
        {"skin", &L::skin, std::string("默认")},
        {"defaultSound", &L::defaultSound, std::monostate{}},
        {"quality", &L::quality, std::monostate{}},
        {"defaultEffect", &L::defaultEffect, std::monostate{}},
    }};
    return table;
}

// Init copies these rows into defaultSound, while DefaultSoundTable hands out the array itself,
// whose row order is therefore what its callers see. The views point at string literals, so they
// stay valid for the whole run.
constexpr std::pair<std::string_view, std::string_view> kDefaultSounds[] = {
    {"BassDrum", "Bass Drum.ogg"},
    {"Cymbal", "Crash1.ogg"},
    {"FloorTom", "Tom3.ogg"},
    {"HighTom", "Tom1.ogg"},
    {"HiHatClose", "Hihat Close.ogg"},
    {"HiHatOpen", "Hihat Open.ogg"},
    {"LeftPedal", "Hihat Pedal.ogg"},
    {"LeftCymbal", "Crash2.ogg"},
    {"LowTom", "Tom2.ogg"},
    {"RideCymbal", "Ride.ogg"},
    {"Snare", "Snare.ogg"},
    {"SnareStick", "Snare Stick.ogg"},
    {"Click", "Click.wav"},
    {"Click1", "Click1.ogg"},
    {"Click2", "Click2.ogg"},
    {"Cancel", "Cancel.ogg"},
    {"Change", "Change.ogg"},
    {"Select", "Select.mp3"},
    {"Msg", "Msg.mp3"},
};

// The fields start at their defaults; nothing reads them during static initialisation.
[[maybe_unused]] const bool kDefaultsApplied = (LocalConfig::RestoreDefaults(), true);

}  // namespace

// The span refers to a static array, so it may be kept; its rows point at the live fields, not at
// copies.
std::span<const ConfigField> LocalConfig::Fields() { return Table(); }

// This also takes the version and the three tables back to their row defaults, so Init has to run
// again before they hold the built-in values.
void LocalConfig::RestoreDefaults() { core::RestoreDefaults(Table()); }

// Replaces the version and the three tables whatever they held and leaves the other fields alone.
// Run after FromJson, it would discard what the file supplied for those four.
void LocalConfig::Init() {
    const auto* rt = engine::Runtime::TryCurrent();
    // Without a current runtime the version is left empty.
    ver = rt ? rt->Version() : std::string();
    // The keys here are the values toneQuality can select by: its default "22kHz" leads to the
    // folder "Drum1".
    quality = core::StringMap{{"22kHz", "Drum1"}, {"11kHz", "Drum2"}};
    // Each name in this list is also a key in kDefaultSounds, which gives it a file; a new name
    // needs a row there as well.
    defaultEffect = core::StringList{"Click", "Click1", "Click2", "Select", "Cancel", "Change", "Msg"};
    core::StringMap sounds;
    for (const auto& [key, file] : kDefaultSounds) sounds.emplace(std::string(key), std::string(file));
    defaultSound = std::move(sounds);
}

std::span<const std::pair<std::string_view, std::string_view>> LocalConfig::DefaultSoundTable() {
    return kDefaultSounds;
}

// Saving and loading go through the same table, so a static field without a row would be neither
// written nor read back.
std::string LocalConfig::ToJson() { return core::DumpCompact(core::FieldsToJson(Table())); }

core::ApplyReport LocalConfig::FromJson(std::string_view text) { return core::ApplyJsonText(text, Table()); }
