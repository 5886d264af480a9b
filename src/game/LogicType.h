// The two logic slots of a play run: the one that drives the scene and the one that drives the
// notation view.
#pragma once

enum class LogicType : int {
    Game = 0,
    Staff = 1,
};
