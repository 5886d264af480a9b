// One node of the game server's package tree (the reply to "GetSongPackageInfo" and the pushed
// "SongPackageInfoRsp"): the root's folderList holds the packages, each with its songs.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "library/SongInfo.h"

class FolderInfo {
public:
    int32_t folderid = 0;
    std::string folderPath;     // the package's folder under the package root; its name elsewhere
    std::string folderName;     // the title shown
    std::string folderZipPath;  // address of the archive; empty when there is none
    std::string uploadTime;
    std::string genre;
    int32_t isAppleAudit = 0;  // 1: stays listed while this version is under store review
    int32_t size = 0;
    int32_t level = 0;
    int32_t order = 0;
    int32_t no_intro = 0;  // 1: the package's songs have no song story
    std::vector<FolderInfo> folderList;
    std::vector<SongInfo> songList;

    // Reads a tree. Keys not listed are ignored and missing or mistyped values keep their defaults.
    // The library joins these paths to the package root and fetches these addresses, so a package
    // whose folder path is empty, absolute or climbs with "..", or whose address is not http or
    // https, is dropped with a log line, and so is a song whose path is not a safe relative path.
    static FolderInfo FromJson(const nlohmann::json& json);
};
