// The two logic slots of a play run: the one that drives the scene and the one that drives the
// notation view.
#pragma once

#include <cstddef>

enum class LogicType : int {
    Game = 0,
    Staff = 1,
};

// How many slots a run can have: one more than the last type above.
inline constexpr std::size_t kLogicTypeCount = static_cast<std::size_t>(LogicType::Staff) + 1;
