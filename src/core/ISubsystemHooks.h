// What the application root calls of the input, sound, library and play subsystems. Each fills in
// its part when it is built; until then the calls do nothing.
#pragma once

class ISubsystemHooks {
public:
    virtual ~ISubsystemHooks() = default;

    // Sound front: created by the start screen, disposed at quit.
    virtual void CreateSoundFront() {}
    virtual void DisposeSoundFront() {}
    // Input devices: opened by the start-up task, disposed at quit.
    virtual void InputInit() {}
    virtual void InputDispose() {}
    // Song library: the leftovers of interrupted work swept, the demo songs into an empty local
    // root, then the favourites.
    virtual void SweepLeftovers() {}
    virtual void InstallDemoSongs() {}
    virtual void LoadFavorites() {}
    virtual void StopScanFolder() {}
    // Download manager, every fixed step.
    virtual void DownloadFixedUpdate() {}
    // The current play run, if any: per frame and per fixed step.
    virtual void RunUpdate() {}
    virtual void RunFixedUpdate() {}
    // Attaching the managers to the root object (download manager, texture cache, game-server
    // client, input manager), in this order.
    virtual void AttachManagers() {}
};
