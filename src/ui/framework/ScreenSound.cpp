// Interface sounds of the screens.
#include "ui/framework/ScreenSound.h"

#include "sound/FmodMusicManager.h"

namespace ui {

// Sends a sound key to the installed player, else to the music manager; with neither, nothing
// plays.
void ScreenSound::Play(std::string_view key) {
    if (s_Player) {
        s_Player(key);
        return;
    }
    if (auto* front = FmodMusicManager::Instance()) front->PlaySoundEffect(key);
}

void ScreenSound::Install(Player player) { s_Player = std::move(player); }

}  // namespace ui
