// Shared operations of the application core: reading text and bytes of files, small text helpers,
// loading and saving the settings files, the drum-kit presets, and the start-up checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"

class Common {
public:
    // --- Files and text -------------------------------------------------------------------
    // The one reader of chart and definition text: any supported encoding to UTF-8. A file that
    // cannot be read gives ""; undecodable bytes raise TextDecodeError (see AppConst).
    static std::string LoadTextFile(const std::filesystem::path& filePath);
    // The whole file, or nothing on any failure.
    static std::optional<std::vector<uint8_t>> ReadAllBytes(const std::filesystem::path& path);
    // 32 upper-case hexadecimal digits.
    static std::string GetMD5(std::span<const uint8_t> buff);
    // Two base-36 digits for 0..1295, "!!" otherwise.
    static std::string ToZZ(int n);
    // "RRGGBBAA"; throws std::invalid_argument on short or non-hexadecimal text.
    static engine::Color HexToColor(std::string_view hex);

    // --- Settings records and files (LocalConfig, KeyConfig, CustomConfig, SongConfig) ----

    // --- Drum-kit presets ("Pad.ini") ------------------------------------------------------
};
