// What the core and the play run call of the screens, answered while the program has no window:
// the home screen is the headless one, the results are a line in the log. The core's other calls
// (dialogs, notices) go on to the screens that were installed before.
#pragma once

#include <functional>
#include <memory>

#include "core/IScreenServices.h"
#include "game/IRunScreens.h"
#include "program/IProgramHome.h"

namespace program {

class HeadlessRunScreens : public IScreenServices, public IRunScreens {
public:
    // `next` answers the core's calls this class does not; it must outlive this object.
    HeadlessRunScreens(IProgramHome& home, IScreenServices& next) : m_Home(home), m_Next(next) {}

    void MessageBoxShow(const std::string& title, const std::string& des, MessageBoxType type,
                        std::function<void()> confirm, std::function<void()> cancel, int fontSize) override {
        m_Next.MessageBoxShow(title, des, type, std::move(confirm), std::move(cancel), fontSize);
    }
    void MessageBoxEnableShow() override { m_Next.MessageBoxEnableShow(); }
    void RightTipsInsertMsg(const std::string& title, const std::string& content, float delayHide,
                            int msgType) override {
        m_Next.RightTipsInsertMsg(title, content, delayHide, msgType);
    }
    void RightTipsHide() override { m_Next.RightTipsHide(); }
    void DeviceChangeShow() override { m_Next.DeviceChangeShow(); }
    bool DeviceChangeIsActive() override { return m_Next.DeviceChangeIsActive(); }
    void RegisterEvents() override { m_Next.RegisterEvents(); }
    void ClearAllTexture() override { m_Next.ClearAllTexture(); }
    void MatchCanvasWidth(bool matchWidth) override { m_Next.MatchCanvasWidth(matchWidth); }

    void HomeShow() override;
    void HomeHide() override;
    // The chosen level of the selected song.
    int CurSongLevelIndex() override;
    void SettlementShow(std::shared_ptr<PlayerData> stats, std::function<void()> restart,
                        std::function<void()> back) override;
    void SettlementHide() override { m_Back = nullptr; }
    // The test robot's turn after the results.
    void RobotSettlement() override;
    // The back action of the results shown last (the robot's way home); nothing without one.
    void SettlementBackToHome();

    // Called after the home screen is shown, and when the results are handed over.
    std::function<void()> onHomeShown;
    std::function<void(const PlayerData&)> onSettlement;

private:
    IProgramHome& m_Home;
    IScreenServices& m_Next;
    std::function<void()> m_Back;
};

}  // namespace program
