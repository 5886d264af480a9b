// The player without GL (the headless program and the tests): it refuses files as the real one
// does, and plays a scripted movie on the runtime's clock: preparing takes a set time, the
// position runs at the playback speed, frames come at the movie's rate, and the end and the
// failures arrive as events at Update, like the real backend's.
#pragma once

#include <map>
#include <vector>

#include "engine/Clock.h"
#include "engine/video/IVideoPlayer.h"

namespace engine {

class FakeVideoPlayer : public IVideoPlayer {
public:
    struct Movie {
        double duration = 10.0;
        double prepareSeconds = 0.1;
        double frameRate = 30.0;
        std::string failure;  // not empty: preparing fails with this reason
    };

    // Every file plays `movie` (or a default Movie) unless scripted otherwise.
    explicit FakeVideoPlayer(const IClock& clock);
    FakeVideoPlayer(const IClock& clock, Movie movie);

    // The movie of one file (compared after LocalVideoFile made it absolute).
    void Script(const std::filesystem::path& file, Movie movie);

    void SetHandlers(Handlers handlers) override { m_Handlers = std::move(handlers); }
    bool Open(const std::filesystem::path& file) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Seek(double seconds) override;
    void SetSpeed(double speed) override;
    void SetMuted(bool muted) override { m_Muted = muted; }
    void Update() override;

    EVideoState State() const override { return m_State; }
    double Position() const override { return m_Position; }
    double Duration() const override { return m_Duration; }
    double Speed() const override { return m_Speed; }
    bool Muted() const override { return m_Muted; }
    const std::filesystem::path& File() const override { return m_File; }
    const std::string& Error() const override { return m_Error; }
    uint64_t FramesShown() const override { return m_Frames; }
    std::shared_ptr<StreamTexture> Stream() const override { return nullptr; }

    // The frame under the position (what the texture would hold); -1 when nothing is shown.
    int64_t FrameIndex() const { return m_Shown; }

private:
    enum class EEvent { Prepared, Ended, Failed };

    void Show();
    void Reach(double position);
    void Fail(std::string reason);

    const IClock& m_Clock;
    Movie m_Default;
    std::map<std::filesystem::path, Movie> m_Scripts;
    Handlers m_Handlers;

    EVideoState m_State = EVideoState::Idle;
    std::filesystem::path m_File;
    Movie m_Movie;
    std::string m_Error;
    double m_Duration = 0;
    double m_Position = 0;
    double m_Speed = 1.0;
    bool m_Muted = false;
    double m_PrepareLeft = 0;
    double m_Last = 0;  // the clock at the last Update
    bool m_PlayWhenPrepared = false;
    int64_t m_Shown = -1;
    uint64_t m_Frames = 0;
    std::vector<EEvent> m_Events;  // delivered at the next Update
};

}  // namespace engine
