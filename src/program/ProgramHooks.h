// The program's own answers to what the application root calls of the input, sound, library and
// play areas: each hook reaches the area that now exists.
#pragma once

#include "core/ISubsystemHooks.h"

namespace program {

class ProgramHooks : public ISubsystemHooks {
public:
    void CreateSoundFront() override;
    void DisposeSoundFront() override;
    void AttachManagers() override;
    void InputInit() override;
    void InputDispose() override;
    // Song library: the demo songs into an empty local root (and the demo skin into the skin folder),
    // favourites, and the job stopped at quit.
    void SweepLeftovers() override;
    void InstallDemoSongs() override;
    void LoadFavorites() override;
    void StopScanFolder() override;
    void DownloadFixedUpdate() override;
    void RunUpdate() override;
    void RunFixedUpdate() override;
};

}  // namespace program
