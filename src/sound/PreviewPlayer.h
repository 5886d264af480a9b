// Song previews for the sound front: the selected song's preview loops in the preview group. The file
// is opened on a loader thread after a short delay, so slow storage never stalls the screen and
// scrolling quickly through the list opens only the song the player stops on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/FrameLoop.h"
#include "engine/audio/AudioSystem.h"

class PreviewPlayer {
public:
    static constexpr double kDelay_s = 0.2;
    static constexpr float kVolume = 0.3f;
    static constexpr const char* kThreadName = "createSound";

    // Opens a preview file as a looping stream; the loader thread calls it.
    using Opener = std::function<engine::AudioSystem::SoundResult(const std::filesystem::path&)>;

    // The group, the system and the loop are borrowed and must outlive the player. Without an
    // opener the system opens the file (stream, normal loop).
    PreviewPlayer(engine::AudioSystem& system, engine::ChannelGroupPtr previewGroup, engine::FrameLoop& loop,
                  Opener open = {});
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // Main thread. Cuts any preview at once and asks for this file's, which the loader opens after
    // the delay. A path without a file name part does nothing.
    void PlayPreviewSound(const std::string& realPath);
    // Main thread. Stops the preview; a loader still opening one never plays it.
    void StopPreviewSound();
    // Stops the preview and ends the loader thread; nothing plays afterwards. The sound front calls
    // it before it releases the sound system.
    void Dispose();

    // The last preview asked for; empty after a stop.
    std::string CurPreSoundPath() const;
    // The playing preview, or null.
    engine::SoundPtr CurPreSound() const;

private:
    // After the delay: hands the request to the loader thread.
    void RealPlayPreviewSound(std::uint64_t request, const std::string& realPath);
    void LoaderMain();
    // One request on the loader thread; plays only while it is still the current one.
    void Load(std::uint64_t request, const std::string& realPath);
    // Under m_Mutex: stops the group, releases the preview, and makes every pending load stale.
    void CutLocked();

    engine::AudioSystem& m_System;
    engine::ChannelGroupPtr previewGroup;
    engine::FrameLoop& m_Loop;
    Opener m_Open;

    mutable std::mutex m_Mutex;  // everything below; never held across opening a file
    std::condition_variable m_Wake;
    engine::SoundPtr curPreSound;
    std::string curPreSoundPath;
    engine::FrameLoop::CallbackId m_PreSoundCoroutine = 0;  // the pending delay, 0 when none
    std::uint64_t m_Request = 0;                            // the current request; older ones are stale
    bool m_HasJob = false;                                  // a request waits for the loader
    std::uint64_t m_JobRequest = 0;
    std::string m_JobPath;
    bool m_Quit = false;
    std::thread m_ThreadCreatePreSound;  // one loader, started at the first request: latest wins
};
