// The player with a window: libmpv decodes the movie and draws its frames, through its render
// API, into a GL texture of the renderer (an FBO on a StreamTexture, drawn as the background layer
// or by name in a canvas raw image). libmpv runs with nothing of its own: no configuration files,
// scripts, downloaders, key bindings, input, on-screen controls, subtitles or external files, and
// software decoding only. It only ever gets files that LocalVideoFile let through.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <glm/vec2.hpp>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/IVideoPlayer.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace engine {

class GlDevice;
class GlTexture;

class MpvVideoPlayer : public IVideoPlayer {
public:
    struct Options {
        // libmpv's audio output; "null" plays the sound into nothing (tests). Empty: its default.
        std::string audioOutput;
        // The texture's size; {0, 0} is the movie's own size. A movie of another shape is fitted
        // inside with black bars.
        glm::ivec2 frameSize{0, 0};
        // The texture's longest side at most (and never past the GL limit).
        int maxSide = 1920;
    };

    // Main thread, with the GL context of the device current. Null, with the reason in `error`,
    // when libmpv or its GL renderer does not start.
    static std::unique_ptr<MpvVideoPlayer> Create(std::shared_ptr<GlDevice> device, Options options,
                                                  std::string& error);
    // Main thread, context still current: the window outlives its players.
    ~MpvVideoPlayer() override;
    MpvVideoPlayer(const MpvVideoPlayer&) = delete;
    MpvVideoPlayer& operator=(const MpvVideoPlayer&) = delete;

    void SetHandlers(Handlers handlers) override { m_Handlers = std::move(handlers); }
    bool Open(const std::filesystem::path& file) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Seek(double seconds) override;
    void SetSpeed(double speed) override;
    void SetMuted(bool muted) override;
    void Update() override;

    EVideoState State() const override { return m_State; }
    double Position() const override { return m_Position; }
    double Duration() const override { return m_Duration; }
    double Speed() const override { return m_Speed; }
    bool Muted() const override { return m_Muted; }
    const std::filesystem::path& File() const override { return m_File; }
    const std::string& Error() const override { return m_Error; }
    uint64_t FramesShown() const override { return m_Frames; }
    std::shared_ptr<StreamTexture> Stream() const override { return m_Stream; }

    // The movie's size in pixels, once known; {0, 0} before.
    glm::ivec2 MovieSize() const { return m_MovieSize; }
    // Whether an audio track is being played (false when muted or when the movie has none).
    bool PlaysAudio() const { return m_AudioTrack > 0; }
    // Main thread, context current: draws the newest frame into the texture now, when there is
    // one (the renderer does this before it draws; a benchmark calls it itself).
    bool RenderFrame(GlTexture& texture, bool force = false);

private:
    enum class EEvent { Prepared, Ended, Failed };

    MpvVideoPlayer() = default;
    void Handle(const mpv_event& event);
    void Loaded();
    void Reset();
    void Fail(std::string reason);
    void Command(std::initializer_list<const char*> args);
    void SetProperty(const char* name, const char* value);
    void ReleaseFrame();
    glm::ivec2 TargetSize() const;

    mpv_handle* m_Mpv = nullptr;
    mpv_render_context* m_Render = nullptr;
    std::shared_ptr<GlDevice> m_Device;
    std::shared_ptr<StreamTexture> m_Stream;
    Options m_Options;
    Handlers m_Handlers;
    bool m_RedrawWanted = false;              // a seek landed: draw the frame once more (main thread)
    std::atomic<bool> m_RenderWanted{false};  // set on libmpv's thread

    EVideoState m_State = EVideoState::Idle;
    std::filesystem::path m_File;
    std::string m_Error;
    std::string m_LastProblem;  // libmpv's last error line, for the reason of a failure
    int64_t m_Entry = 0;        // libmpv's playlist entry of the file opened last
    bool m_Started = false;     // libmpv has begun that entry: its events are ours
    bool m_PlayWhenPrepared = false;
    bool m_SeekWhenPrepared = false;
    double m_PendingSeek = 0;
    int m_SeeksInFlight = 0;  // until libmpv has taken a seek, what it reports is from before it
    int m_LinesLogged = 0;    // libmpv's lines of the current file that reached the log
    double m_Position = 0;
    double m_Duration = 0;
    double m_Speed = 1.0;
    bool m_Muted = false;
    int64_t m_AudioTrack = 0;
    glm::ivec2 m_MovieSize{0, 0};
    std::vector<EEvent> m_Events;

    uint32_t m_Fbo = 0;
    uint32_t m_FboTexture = 0;  // the GL texture the FBO draws into
    uint64_t m_Frames = 0;
};

}  // namespace engine
