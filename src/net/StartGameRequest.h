// What a song start hands the game-server client: the song's fields the start request carries and
// the caller's own run options, which come back untouched when the server accepts the start.
#pragma once

#include <any>
#include <optional>
#include <string>

struct StartGameSong {
    std::string dtxFullPath;  // the chart file whose bytes are hashed
    std::string curFolder;    // the song's folder below its root ("package/song" for a package song)
    std::string title;
    std::string artist;
    std::string md5;  // filled by the client: 32 upper-case hexadecimal digits of the chart file
};

struct StartGameRequest {
    std::optional<StartGameSong> song;  // none: nothing is started
    bool isPK = false;                  // a versus room is created; the run starts later
    bool isPhotobomb = false;           // a room others may join, and the run starts at once
    std::any runConfig;                 // the play run's options, opaque to the client
};
