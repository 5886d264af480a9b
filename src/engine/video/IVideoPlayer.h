// A movie played from a local file into a texture: what the background layer and the video
// screen use. Calls and handlers run on the main thread; a backend's own threads never reach the
// caller. The player is chosen at start-up: libmpv into a GL texture with a window, a scripted
// fake without one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class StreamTexture;

enum class EVideoState {
    Idle,       // no file (at the start and after Stop)
    Preparing,  // opening the file
    Prepared,   // open and paused where it will start; its frame is in the texture
    Playing,
    Paused,
    Ended,  // played to its end; the last frame stays
    Error,  // refused or not playable; nothing is shown
};

const char* VideoStateName(EVideoState state);

class IVideoPlayer {
public:
    struct Handlers {
        std::function<void()> prepared;
        std::function<void()> ended;
        std::function<void(const std::string& reason)> failed;
    };

    // Speeds outside this range are clamped to it.
    static constexpr double kMinSpeed = 0.01;
    static constexpr double kMaxSpeed = 100.0;

    virtual ~IVideoPlayer() = default;

    // Called from Update, never from inside another call.
    virtual void SetHandlers(Handlers handlers) = 0;
    // Replaces the movie before with a local regular file (LocalVideoFile) and starts preparing
    // it, paused at its start. A refused file gives false at once, the Error state and the failed
    // handler at the next Update.
    virtual bool Open(const std::filesystem::path& file) = 0;
    // From Prepared or Paused; while preparing, playback starts once prepared. After the end it
    // does nothing (seek first).
    virtual void Play() = 0;
    // From Playing; while preparing, cancels a Play asked for.
    virtual void Pause() = 0;
    // Closes the file and releases the texture: the last frame disappears.
    virtual void Stop() = 0;
    // Seconds from the start, clamped to the movie; a seek while preparing is where it starts.
    // At or past the end the movie ends; a seek after the end leaves it paused there.
    virtual void Seek(double seconds) = 0;
    // Playback speed factor (kMinSpeed to kMaxSpeed); kept for the next files.
    virtual void SetSpeed(double speed) = 0;
    // Muted: the movie's audio track is off (not decoded at all); kept for the next files.
    virtual void SetMuted(bool muted) = 0;
    // Main thread, once a frame: takes in what the backend did and calls the handlers.
    virtual void Update() = 0;

    virtual EVideoState State() const = 0;
    // Seconds; the duration is 0 until prepared.
    virtual double Position() const = 0;
    virtual double Duration() const = 0;
    virtual double Speed() const = 0;
    virtual bool Muted() const = 0;
    // The file opened last (checked and absolute); empty when idle.
    virtual const std::filesystem::path& File() const = 0;
    // Why the last file was refused or failed; empty otherwise.
    virtual const std::string& Error() const = 0;
    // Frames put into the texture (or, without one, the frames the movie has shown).
    virtual uint64_t FramesShown() const = 0;
    // The texture the frames go into, to draw as the background layer or by name
    // (GlRenderer::SetBackgroundStream, GlRenderer::SetStream); null without GL.
    virtual std::shared_ptr<StreamTexture> Stream() const = 0;
};

}  // namespace engine
