// What the song library calls of the sound front and the game-server client: preview and interface
// sounds, the pending start request, the start itself and the song story. Do-nothing until the
// program installs its own (LibraryServices). Main thread.
#pragma once

#include <memory>
#include <string>

class Folder;

// A song start as the library decides it; the run options are built from it above the library.
struct SongStart {
    std::shared_ptr<Folder> song;
    bool isPK = false;  // the create-room button: a versus room
    // The settings' photobomb option may stay on: a downloaded song started without a room.
    bool keepPhotobomb = false;
    // The run plays at speed 1 (the settings do not ask for the host's speed).
    bool resetSpeed = true;
};

class ILibraryOnline {
public:
    virtual ~ILibraryOnline() = default;

    // Sound front.
    virtual void PlayPreviewSound(const std::string& /*path*/) {}
    virtual void StopPreviewSound() {}
    virtual void PlaySoundEffect(const std::string& /*key*/) {}

    // Game-server client: a start request waits for its reply.
    virtual bool StartIsPending() { return false; }
    // Sends the start request; the server's positive reply starts the play run.
    virtual void StartGame(const SongStart& /*start*/) {}
    virtual void GetSongStory(int /*songId*/, const std::string& /*title*/) {}
    // The server marks this client version as under store review.
    virtual bool VersionToReview() { return false; }
};
