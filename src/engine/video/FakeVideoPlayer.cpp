// The scripted player.
#include "engine/video/FakeVideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/video/LocalVideoFile.h"

namespace engine {

// Simulates video playback as a state machine driven by the clock, without decoding anything. Open
// picks the scripted or default movie and starts preparing; Update then counts down the
// preparation, moves the position on and delivers queued events to the handlers. Position changes
// go through Reach, which detects the end and has Show work out the frame. Events raised by Open
// or Seek wait in the queue until Update.
FakeVideoPlayer::FakeVideoPlayer(const IClock& clock) : FakeVideoPlayer(clock, Movie{}) {}

FakeVideoPlayer::FakeVideoPlayer(const IClock& clock, Movie movie)
    : m_Clock(clock), m_Default(std::move(movie)), m_Last(clock.RealtimeSinceStartup()) {}

void FakeVideoPlayer::Script(const std::filesystem::path& file, Movie movie) {
    std::string error;
    const auto checked = LocalVideoFile(file, error);
    m_Scripts[checked ? *checked : file] = std::move(movie);
}

bool FakeVideoPlayer::Open(const std::filesystem::path& file) {
    // Stop clears the old movie's state and undelivered events first, so a failure queued below
    // survives.
    Stop();
    std::string error;
    const auto checked = LocalVideoFile(file, error);
    if (!checked) {
        Fail(error);
        return false;
    }
    m_File = *checked;
    const auto it = m_Scripts.find(m_File);
    m_Movie = it != m_Scripts.end() ? it->second : m_Default;
    m_State = EVideoState::Preparing;
    m_PrepareLeft = m_Movie.prepareSeconds;
    // Restarts the time base, so time since the last Update does not count towards preparing.
    m_Last = m_Clock.RealtimeSinceStartup();
    return true;
}

void FakeVideoPlayer::Play() {
    if (m_State == EVideoState::Prepared || m_State == EVideoState::Paused) {
        m_State = EVideoState::Playing;
    } else if (m_State == EVideoState::Preparing) {
        // Only remembered for now; Update goes straight to Playing once preparation is done,
        // unless Pause withdraws it.
        m_PlayWhenPrepared = true;
    }
}

void FakeVideoPlayer::Pause() {
    if (m_State == EVideoState::Playing) {
        m_State = EVideoState::Paused;
    } else if (m_State == EVideoState::Preparing) {
        m_PlayWhenPrepared = false;
    }
}

void FakeVideoPlayer::Stop() {
    // Speed, muting and the count of shown frames are left alone and carry over to the next movie.
    m_State = EVideoState::Idle;
    m_File.clear();
    m_Error.clear();
    m_Duration = 0;
    m_Position = 0;
    m_PlayWhenPrepared = false;
    m_Shown = -1;
    m_Events.clear();
}

void FakeVideoPlayer::Seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    switch (m_State) {
        case EVideoState::Preparing:
            // The duration is still 0 here, so only the lower bound applies; Update limits the
            // position once the movie is prepared.
            m_Position = std::max(0.0, seconds);
            break;
        case EVideoState::Ended:
            // Leaving Ended lets Reach raise the end again if the target is the end; otherwise the
            // movie stays paused until Play.
            m_State = EVideoState::Paused;
            [[fallthrough]];
        case EVideoState::Prepared:
        case EVideoState::Playing:
        case EVideoState::Paused:
            m_Position = std::clamp(seconds, 0.0, m_Duration);
            Reach(m_Position);
            break;
        case EVideoState::Idle:
        case EVideoState::Error:
            break;
    }
}

void FakeVideoPlayer::SetSpeed(double speed) {
    if (!std::isfinite(speed) || speed <= 0) return;
    m_Speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
}

void FakeVideoPlayer::Update() {
    const double now = m_Clock.RealtimeSinceStartup();
    // A clock that went backwards counts as no time passed.
    const double dt = std::max(0.0, now - m_Last);
    m_Last = now;
    if (m_State == EVideoState::Preparing) {
        m_PrepareLeft -= dt;
        if (m_PrepareLeft <= 1e-9) {  // clock steps that add up to the time, give or take rounding
            if (!m_Movie.failure.empty()) {
                m_Position = 0;
                m_PlayWhenPrepared = false;
                Fail(m_Movie.failure);
            } else {
                m_Duration = std::max(0.0, m_Movie.duration);
                m_State = m_PlayWhenPrepared ? EVideoState::Playing : EVideoState::Prepared;
                m_PlayWhenPrepared = false;
                // Queued before Reach, so Prepared comes ahead of Ended when the movie has no
                // length or the earlier seek was past its end.
                m_Events.push_back(EEvent::Prepared);
                m_Position = std::min(m_Position, m_Duration);
                Reach(m_Position);
            }
        }
    } else if (m_State == EVideoState::Playing) {
        Reach(m_Position + dt * m_Speed);
    }
    // One at a time: a handler that opens or stops drops what is left of the movie before.
    while (!m_Events.empty()) {
        const EEvent e = m_Events.front();
        // Removed before the handler runs, because the handler may call Stop or Open, which clear
        // the queue.
        m_Events.erase(m_Events.begin());
        if (e == EEvent::Prepared && m_Handlers.prepared) {
            m_Handlers.prepared();
        } else if (e == EEvent::Ended && m_Handlers.ended) {
            m_Handlers.ended();
        } else if (e == EEvent::Failed && m_Handlers.failed) {
            m_Handlers.failed(m_Error);
        }
    }
}

void FakeVideoPlayer::Reach(double position) {
    // The state check keeps Ended from being queued twice for one arrival at the end.
    if (position >= m_Duration && m_State != EVideoState::Ended) {
        m_Position = m_Duration;
        m_State = EVideoState::Ended;
        m_Events.push_back(EEvent::Ended);
    } else {
        m_Position = std::min(position, m_Duration);
    }
    Show();
}

void FakeVideoPlayer::Show() {
    const double rate = m_Movie.frameRate > 0 ? m_Movie.frameRate : 30.0;
    // Ten seconds at 30 frames have the last index 299; position 10 would give 300 and is held to
    // 299.
    const auto last = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(m_Duration * rate)) - 1);
    const int64_t frame = std::min(static_cast<int64_t>(std::floor(m_Position * rate)), last);
    if (frame != m_Shown) {
        m_Shown = frame;
        // Counts changes of frame, not frames passed: a step from frame 0 to frame 3 adds one.
        ++m_Frames;
    }
}

void FakeVideoPlayer::Fail(std::string reason) {
    m_State = EVideoState::Error;
    m_Error = std::move(reason);
    m_Events.push_back(EEvent::Failed);
}

}  // namespace engine
