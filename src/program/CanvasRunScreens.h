// What the play run calls of the screens, answered by the real ones in the windowed program: the
// loading curtain, the in-game overlay over a GameRunControl, the results screen and the
// background layer (Video). The home screen, the test robot and the results' log line stay with the
// screens installed before (`next`), which also hear every results hand-over.
#pragma once

#include "game/IRunScreens.h"

namespace program {

class CanvasRunScreens : public IRunScreens {
public:
    // `next` must outlive this object.
    explicit CanvasRunScreens(IRunScreens& next);
    // Lets go of the run the overlay holds: it must not outlive the program's services.
    ~CanvasRunScreens() override;

    void LoadingSongHide() override;
    engine::Task LoadingShow(LoadingType type, std::string nickname) override;
    engine::Task LoadingHide() override;

    void OverlaySetRun(std::shared_ptr<GameRun> run) override;
    void OverlayShow() override;
    void OverlayHide() override;
    void OverlayRefresh() override;
    void OverlayOnSetPowerProgress(float fill) override;
    void OverlayOnClickPowerProgressLight() override;
    void OverlayOnStopPowerProgressLight() override;
    void OverlayOnSetComboNum(int combo) override;
    void OverlayOnSetScoreNum(int score) override;
    void OverlayOnSetFeverScoreNum(int feverScore, bool fever) override;

    void HomeShow() override { m_Next.HomeShow(); }
    void HomeHide() override { m_Next.HomeHide(); }

    void SettlementShow(std::shared_ptr<PlayerData> stats, std::function<void()> restart,
                        std::function<void()> back) override;
    void SettlementHide() override;
    void RobotSettlement() override { m_Next.RobotSettlement(); }

    void VideoResetAll() override;
    void VideoSetBga(const std::string& picturePath) override;
    void VideoPlay(const std::string& path, double start_s) override;
    void VideoPlay() override;
    void VideoPause() override;
    void VideoStop() override;
    void VideoChangeSpeed(float speed) override;
    void VideoSetBgAlpha(float alpha) override;

private:
    IRunScreens& m_Next;
};

}  // namespace program
