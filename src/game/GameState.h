// The state of a play run, as the overlay and the logics see it.
#pragma once

enum class GameState : int {
    Playing = 0,
    Pause = 1,
    Stoped = 2,
};
