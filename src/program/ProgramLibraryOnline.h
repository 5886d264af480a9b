// The program's answers to what the song library calls of the sound front and the game-server
// client: previews and interface sounds, and the start request with the run's options.
#pragma once

#include "library/ILibraryOnline.h"

namespace program {

class ProgramLibraryOnline : public ILibraryOnline {
public:
    void PlayPreviewSound(const std::string& path) override;
    void StopPreviewSound() override;
    void PlaySoundEffect(const std::string& key) override;
    bool StartIsPending() override;
    // Builds the run options from the entry and the settings and sends the start request; the chart's
    // MD5 text the client computes is kept in the entry.
    void StartGame(const SongStart& start) override;
    bool VersionToReview() override;
};

}  // namespace program
