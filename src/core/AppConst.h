// Every folder the program reads or writes, the game server's host and ports, and the text
// encoding detection of chart and definition files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The build's server choices; the names are the ones the start screen shows.
enum class ServerAndress : int {
    本机调试 = 0,  // local debugging
    生产服 = 1,    // production
    测试服 = 2,    // public test
    内网测试 = 3,  // LAN test
};

enum class TextEncoding { UTF8, UTF16LE, UTF16BE, ShiftJIS };

// Raised when bytes cannot be decoded as text at all (empty data, a truncated sequence).
class TextDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AppConst {
public:
    // Hosts and the product page are settings of the build (data/BuildSettings.json), read by
    // LoadBuildSettings; these are their values until then.
    static inline std::string defaultUpdateWeb = "https://chipfall.invalid/";
    static inline const std::string LocalHost = "127.0.0.1";
    static inline std::string ProductionHost = "game.chipfall.invalid";
    static inline std::string OuterTestHost = "test.chipfall.invalid";
    static inline std::string InnerTestHost = "lan.chipfall.invalid";
    static inline int GameSrvPort = 8714;
    static inline int GameSrvWebPort = 8715;
    static inline std::string GameSrvHost;
    // The password of the song-package archives the server offers (the same for all of them) and
    // the referrer sent with their downloads. Settings of the build; the password is never logged.
    static inline std::string UnzipPassword;
    static inline std::string DownloadReferer = "https://chipfall.invalid/";

    // Reads the build settings from the data folder: hosts, ports, web page, server choice, the
    // package password and referrer.
    // Returns the server choice (0 when the file does not say).
    static int LoadBuildSettings();

    // Caches every folder, creates "Configs", sets the host from the choice. Throws when
    // "Configs" cannot be created.
    static void Initialize(ServerAndress host);

    static const std::string& DataPath();
    static const std::string& SkinPath();
    static const std::string& CustomConfigPath();
    static const std::string& DtxFilePath();
    static const std::string& NetDtxFilePath();
    static const std::string& defaultSoundPath();
    static const std::string& streamingAssetsPath();

    // Every '\' becomes '/'; a null or empty path comes back unchanged.
    static std::string ReplaceSeparatorChar(std::string_view path);

    static std::string GetDeviceInformation();

    // Text encodings of outside files (charts, definitions, song texts).
    static bool IsUTF8Bytes(std::span<const uint8_t> data);
    static TextEncoding GetType(std::span<const uint8_t> ss);
    static std::string ConvertToUTF8(std::span<const uint8_t> buff);
    // The same for chart text, which is read whatever its end: a sequence cut off at the end
    // becomes U+FFFD and data too short for a byte test is none of the marked encodings. Only
    // empty data still raises TextDecodeError.
    static std::string ConvertChartToUTF8(std::span<const uint8_t> buff);

    // Forgets the cached folders and the host (a new runtime in tests).
    static void Reset();

private:
    static std::string Join(const std::filesystem::path& root, std::string_view leaf);

    static inline std::string _dataPath, _skinPath, _customConfigPath, _dtxFilePath, _netDtxFilePath;
    static inline std::string _defaultSoundPath, _streamingAssetsPath;
};
