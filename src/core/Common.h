// Shared operations of the application core: reading text and bytes of files, small text helpers,
// loading and saving the settings files, the drum-kit presets, and the start-up checks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/EPad.h"
#include "engine/Color.h"
#include "engine/Task.h"

class LocalConfig;
class KeyConfig;
class CustomConfig;
class SongConfig;

class Common {
public:
    // --- Files and text -------------------------------------------------------------------
    // The one reader of chart and definition text: any supported encoding to UTF-8. A file that
    // cannot be read gives ""; undecodable bytes raise TextDecodeError (see AppConst).
    static std::string LoadTextFile(const std::filesystem::path& filePath);
    // The whole file, or nothing on any failure.
    static std::optional<std::vector<uint8_t>> ReadAllBytes(const std::filesystem::path& path);
    // At most maxBytes of the file's start, and whether more followed; no bytes on any failure.
    // Never holds more than maxBytes in memory, however large the file is or grows.
    struct FileBytes {
        std::optional<std::vector<uint8_t>> bytes;
        bool tooLarge = false;
    };
    static FileBytes ReadFileBytes(const std::filesystem::path& path, size_t maxBytes);
    // 32 upper-case hexadecimal digits.
    static std::string GetMD5(std::span<const uint8_t> buff);
    // Two base-36 digits for 0..1295, "!!" otherwise.
    static std::string ToZZ(int n);
    // "RRGGBBAA"; throws std::invalid_argument on short or non-hexadecimal text.
    static engine::Color HexToColor(std::string_view hex);

    // --- Settings records and files (LocalConfig, KeyConfig, CustomConfig, SongConfig) ----
    // The records handed to the reader and writer: the custom one exists from the start, the
    // other two are empty until LoadConfig loads or resets them.
    static std::unique_ptr<CustomConfig> m_CustomConfig;
    static std::unique_ptr<LocalConfig> m_LocalConfig;
    static std::unique_ptr<KeyConfig> m_KeyConfig;
    // Velocity threshold of each drum pad (0 to 10): a hit not above it is dropped. Read by the
    // MIDI threads, hence atomic.
    static inline std::array<std::atomic<int>, kDrumPadCount> sensitivity{
        {10, 10, 10, 25, 25, 25, 10, 25, 20, 10, 25}};
    static constexpr int midiDeviceNum = 5;
    static constexpr int maxAssign = 16;

    // The start-up load of the thresholds and the three settings files; failures fall back to
    // defaults, which are written back.
    static void LoadConfig();
    static void LoadPlayerPrefs();
    static void SavePlayerPrefs();
    // The thresholds at once, then a copy of the settings taken now and written on a worker. Saves
    // of one file are written in order; a failed one is logged and keeps the previous file.
    static void SaveLocalConfig();
    static void SaveKeyConfig();
    // Writes the re-indented JSON text into the named file of the configuration folder, replacing
    // it whole; throws std::runtime_error when it cannot.
    static void SaveConfig(const std::string& file, std::string_view json);
    static void ResetLocalConfig();
    static void ResetKeyConfig();
    // "SongConfig.json" beside a chart file: the home screen's current level index.
    static void SaveSongJson(const std::string& dtxFilePath);
    // A missing or unreadable file gives level 0.
    static SongConfig LoadSongJson(const std::string& dtxFilePath);
    // Re-indents compact JSON: one member per line, a tab per open bracket, ": " after a key.
    static std::string JsonTree(std::string_view json);
    static std::string TreeLevel(int level);
    // Stored files found damaged at start (kept aside as "*.bad"): named by their loaders, told to
    // the player once by the start-up. Take hands the names over and forgets them.
    static void ReportDamagedFile(const std::string& name);
    static std::vector<std::string> TakeDamagedFiles();
    // Back to a fresh application: no records loaded, defaults everywhere, no presets (tests).
    static void ResetSettingsState();

    // --- Drum-kit presets ("Pad.ini") ------------------------------------------------------
    // Preset name -> whole preset line, in file order (the kit choices of the pad-setting
    // screen), and preset name -> running number of its line.
    static inline nlohmann::ordered_map<std::string, std::string> m_PadKeyConfig;
    static inline std::map<std::string, int> m_PadKeyIndex;

    // Reads the text of "Pad.ini"; a later line with the same name replaces the earlier one.
    static void SetPadKeyConfig(std::string_view str);
    // Applies the named preset when it is not the current one; nothing is saved here.
    static void SetCurrentDevice(const std::string& deviceName);
    // Picks the preset of a known kit from the name of a MIDI device that just connected.
    static void AutoSetDevice(std::string_view caps);

    // --- Start-up checks, app update and server notices -----------------------------------
    // Tasks resumed each frame; the application root awaits the first two in its start-up.
    static engine::Task CheckStatement();
    static engine::Task CheckDeviceSelect();
    // Creates the two song roots when missing; any failure is dropped.
    static void TryCreateDtxFiles();
    // The update request from the server's client configuration, handed to the platform.
    static void StartUpdate(bool isForce);
    // Shows the server's notices one after another, 0.5 s apart.
    static engine::Task CheckServerNotify();
};
