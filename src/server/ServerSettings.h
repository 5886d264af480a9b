// The local game server's settings file: key, listener, what the login and update replies say, the
// game configuration, the song-package tree and the songs marked expired. Created with defaults
// when missing; a file that does not validate keeps the server from starting.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class ServerSettings {
public:
    static constexpr const char* fileName = "chipfall-server.json";
    static constexpr const char* databaseName = "chipfall-server.db";

    // The frame key (16 characters), the same as the client's; never logged.
    std::string serverKey;
    std::string bindAddress = "127.0.0.1";
    int gameSrvPort = 8714;
    int gameSrvWebPort = 8715;
    // What GetGameConfig names as the versus server.
    std::string vsAddress = "127.0.0.1";
    int vsPort = 8082;
    // Connections beyond this in all, or beyond maxConnectionsPerAddress from one address, are
    // closed at once.
    int maxClients = 10000;
    int maxConnectionsPerAddress = 16;
    // A connection that has not logged in this long after it was opened (or after its logout) is
    // closed.
    double loginTimeoutSeconds = 10;
    // A connection is closed when this long passes without a message of a logged-in session;
    // messages before a login do not count.
    double idleTimeoutSeconds = 90;
    // Threads that serve every connection's network events.
    int ioThreads = 4;

    // Login reply flags and notices.
    bool versionToReview = false;
    bool isVerifyCode = false;
    nlohmann::ordered_json promptList = nlohmann::ordered_json::array();

    // CheckUpdate reply; an empty version means "the client's own", so no update is offered.
    std::string minVer;
    std::string maxVer;
    std::string updateContent;
    std::string updatePackageUrl;

    // StartGame answers "SongHasExpired" for these (md5 in upper case, titles exact).
    std::vector<std::string> expiredMd5;
    std::vector<std::string> expiredTitles;

    // The "result" of GetGameConfig and the package tree (a FolderInfo root with "folderList"). A
    // package may name its archive as "zipFile", a file of packageFolder: the tree then goes out
    // with that file's address on the web port and its size.
    nlohmann::ordered_json gameConfig;
    nlohmann::ordered_json songPackages;

    // The folder whose archives the web port (gameSrvWebPort, on bindAddress) serves; empty: the
    // demo packages that come with the program.
    std::string packageFolder;
    // The start of the archives' addresses in the tree; empty: the web port's own address.
    std::string packageBaseUrl;

    static ServerSettings Defaults(std::string serverKey);
    // Keys that are missing keep their defaults; anything present must be valid.
    static std::optional<ServerSettings> FromJson(const nlohmann::ordered_json& j, std::string& error);
    nlohmann::ordered_json ToJson() const;

    // Reads dir/fileName. When it does not exist, writes the defaults there first (owner-only),
    // with the key taken from "serverKey" of the build settings file.
    static std::optional<ServerSettings> LoadOrCreate(const std::filesystem::path& dir,
                                                      const std::filesystem::path& buildSettings,
                                                      std::string& error);

    // The grade thresholds of the game configuration, in the order SS, S, A, B, C.
    std::vector<std::pair<std::string, int>> GradeThresholds() const;
};
