// One song of the game server's package tree.
#pragma once

#include <cstdint>
#include <string>

struct SongInfo {
    int32_t song_id = 0;
    std::string title;
    // The song's folder below the package root: the package folder, "/", the song folder.
    std::string songPath;
};
