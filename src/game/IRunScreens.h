// What a play run calls of the screens: the loading curtain and song-loading panel, the in-game
// overlay, the home screen, the results screen, the video layer and the test robot. Do-nothing
// until the screens install themselves (RunServices); tests install a recording fake.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Task.h"

class GameRun;
class PlayerData;

// The kinds of loading curtain a start lowers.
enum class LoadingType : int { Normal = 0, PK = 1, Photobomb = 2 };

class IRunScreens {
public:
    virtual ~IRunScreens() = default;

    // A task that ends at once, for the default curtain.
    static engine::Task Done();

    virtual void LoadingSongHide() {}
    // The curtain comes down (or up); the start sequence waits for the task.
    virtual engine::Task LoadingShow(LoadingType /*type*/, std::string /*nickname*/) { return Done(); }
    virtual engine::Task LoadingHide() { return Done(); }

    // The overlay's run reference, set before it is shown.
    virtual void OverlaySetRun(std::shared_ptr<GameRun> /*run*/) {}
    virtual void OverlayShow() {}
    virtual void OverlayHide() {}
    virtual void OverlayRefresh() {}
    // The overlay's power gauge (fill 0 to 1) and its light, which blinks on clicks during fever.
    virtual void OverlayOnSetPowerProgress(float /*fill*/) {}
    virtual void OverlayOnClickPowerProgressLight() {}
    virtual void OverlayOnStopPowerProgressLight() {}
    // The overlay's combo, score and fever score, as a lane scene draws each hit.
    virtual void OverlayOnSetComboNum(int /*combo*/) {}
    virtual void OverlayOnSetScoreNum(int /*score*/) {}
    virtual void OverlayOnSetFeverScoreNum(int /*feverScore*/, bool /*fever*/) {}

    virtual void HomeShow() {}
    virtual void HomeHide() {}

    // The results screen keeps the statistics object it is given.
    virtual void SettlementShow(std::shared_ptr<PlayerData> /*stats*/, std::function<void()> /*restart*/,
                                std::function<void()> /*back*/) {}
    virtual void SettlementHide() {}
    // The test robot hears that the song has ended.
    virtual void RobotSettlement() {}

    // The video layer behind the lanes.
    virtual void VideoResetAll() {}
    virtual void VideoSetBga(const std::string& /*picturePath*/) {}
    // Plays a movie muted from start_s seconds.
    virtual void VideoPlay(const std::string& /*path*/, double /*start_s*/) {}
    // Resumes the paused movie.
    virtual void VideoPlay() {}
    virtual void VideoPause() {}
    virtual void VideoStop() {}
    virtual void VideoChangeSpeed(float /*speed*/) {}
    // Opacity of the picture and the movie; the layer applies it on the spline lane scene only.
    virtual void VideoSetBgAlpha(float /*alpha*/) {}
};
