// The program's home screen of either kind (the headless lists, or the screen of the main scene):
// what the library calls of it, and its showing and hiding by the start-up and the play run.
#pragma once

#include <optional>

#include "library/ILibraryScreens.h"

namespace program {

class IProgramHome : public ILibraryScreens {
public:
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The chosen level as the screen keeps it; none when the screen keeps none.
    virtual std::optional<int> CurSongLevelIndex() { return std::nullopt; }
};

}  // namespace program
