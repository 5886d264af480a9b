// The interface sounds the screens play ("Click1", "Msg", ...), through the sound front when it
// exists. Tests put a recorder in its place.
#pragma once

#include <functional>
#include <string_view>

namespace ui {

class ScreenSound {
public:
    using Player = std::function<void(std::string_view key)>;

    static void Play(std::string_view key);
    // Null puts the sound front back.
    static void Install(Player player);

private:
    static inline Player s_Player;
};

}  // namespace ui
