// What a play run shows: the lanes, the lanes with the notation, or the notation alone. Stored in
// the settings as its number.
#pragma once

enum class GameViewMode : int {
    Game = 0,
    Mix = 1,
    Staff = 2,
};
