// The library's sound front and game-server client.
#include "program/ProgramLibraryOnline.h"

#include "game/GameRunConfig.h"
#include "library/Folder.h"
#include "net/Network.h"
#include "net/UserData.h"
#include "sound/FmodMusicManager.h"

namespace program {

// Without a sound front the three sound calls do nothing, so the library can make them at any
// time.
void ProgramLibraryOnline::PlayPreviewSound(const std::string& path) {
    if (auto* sound = FmodMusicManager::Instance()) sound->PlayPreviewSound(path);
}

void ProgramLibraryOnline::StopPreviewSound() {
    if (auto* sound = FmodMusicManager::Instance()) sound->StopPreviewSound();
}

void ProgramLibraryOnline::PlaySoundEffect(const std::string& key) {
    if (auto* sound = FmodMusicManager::Instance()) sound->PlaySoundEffect(key);
}

// A start counts as pending for as long as Network::m_CurrentSong holds a value; HeadlessHome
// resets it in Show and ResetStartButton.
bool ProgramLibraryOnline::StartIsPending() { return Network::m_CurrentSong.has_value(); }

void ProgramLibraryOnline::StartGame(const SongStart& start) {
    if (!start.song) return;
    Folder& song = *start.song;
    GameRunConfig options(song);
    options.isPK = start.isPK;
    if (start.resetSpeed) options.speed = 1.0f;
    // The caller can only switch this option off: if the config has it false, keepPhotobomb true
    // does not turn it on.
    options.isPhotobomb = options.isPhotobomb && start.keepPhotobomb;

    StartGameRequest request;
    request.song = StartGameSong{song.dtxFullPath, song.curFolder, song.title, song.artist, ""};
    // Both flags are taken from the adjusted options, so the request and the runConfig inside it
    // agree.
    request.isPK = options.isPK;
    request.isPhotobomb = options.isPhotobomb;
    request.runConfig = options;
    Network::StartGame(std::move(request));
    // Read after StartGame, which may have left no current song or one without song data; the
    // folder then keeps the md5 it had.
    if (Network::m_CurrentSong && Network::m_CurrentSong->song) song.md5 = Network::m_CurrentSong->song->md5;
}

bool ProgramLibraryOnline::VersionToReview() { return UserData::versionToReview; }

}  // namespace program
