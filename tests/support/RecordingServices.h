// Recording fakes of the parts above the core: each call appends its name to one shared trace, so a
// test can check the order of a whole start-up or quit.
#pragma once

#include <string>
#include <vector>

#include "core/AppServices.h"

namespace testsupport {

// Collects calls to the screen, online and subsystem interfaces in one list, so their order can be
// compared across all three. Each fake holds a reference to the same CallTrace and adds a fixed
// name per traced call. Arguments worth checking go into lists on the fake itself, and queries
// answer from public fields that a test sets. RecordingServices owns the trace and the fakes.
// Nothing here locks, so calls must not overlap on different threads.
struct CallTrace {
    std::vector<std::string> calls;
    void Add(std::string name) { calls.push_back(std::move(name)); }
    bool Has(const std::string& name) const;
    int Count(const std::string& name) const;
    // Position of the first call of that name, or -1.
    int IndexOf(const std::string& name) const;
};

// The arguments of one message box. A test plays the user by calling confirm or cancel; an empty
// one throws std::bad_function_call, so check it first if the caller may have passed none.
struct QueuedDialog {
    std::string title, des;
    MessageBoxType type;
    std::function<void()> confirm, cancel;
    int fontSize;
};

class RecordingScreens : public IScreenServices {
public:
    // Only a reference is kept, so the trace must outlive the fake.
    explicit RecordingScreens(CallTrace& trace) : m_Trace(trace) {}
    void MessageBoxShow(const std::string& title, const std::string& des, MessageBoxType type,
                        std::function<void()> confirm, std::function<void()> cancel, int fontSize) override;
    void MessageBoxEnableShow() override { m_Trace.Add("MessageBox.EnableShow"); }
    void RightTipsInsertMsg(const std::string& title, const std::string& content, float delayHide,
                            int msgType) override;
    void RightTipsHide() override { m_Trace.Add("RightTips.Hide"); }
    void HomeShow() override { m_Trace.Add("HomeUI.Show"); }
    void DeviceChangeShow() override;
    // Queries such as this and CurSongLevelIndex leave no trace entry, so polling them does not
    // disturb the recorded order.
    bool DeviceChangeIsActive() override { return deviceChangeActive; }
    void RegisterEvents() override { m_Trace.Add("BaseUI.RegisterEvents"); }
    void ClearAllTexture() override { m_Trace.Add("TextureMgr.ClearAllTexture"); }
    void MatchCanvasWidth(bool matchWidth) override {
        m_Trace.Add(matchWidth ? "CanvasScaler.MatchWidth" : "CanvasScaler.MatchHeight");
    }
    int CurSongLevelIndex() override { return levelIndex; }

    // In the order they were asked for. The fake removes none, so the latest dialog is at the
    // back.
    std::vector<QueuedDialog> dialogs;
    struct Tip {
        std::string title, content;
        float delayHide;
        int msgType;
    };
    std::vector<Tip> tips;
    // Overwritten by each DeviceChangeShow with deviceChangeStaysOpen; a test closes the choice by
    // setting it to false.
    bool deviceChangeActive = false;
    // When set, showing the device choice leaves it open until the test closes it.
    bool deviceChangeStaysOpen = false;
    int levelIndex = 0;

private:
    CallTrace& m_Trace;
};

class RecordingOnline : public IOnlineServices {
public:
    explicit RecordingOnline(CallTrace& trace) : m_Trace(trace) {}
    void Connect() override { m_Trace.Add("Network.Connect"); }
    // Connect does not change this answer; the test sets loginDone when the login should count as
    // finished.
    bool LoginWorkflowIsDone() override { return loginDone; }
    // Counted, not traced, so these ticks do not fill the trace. The ticks in RecordingHooks are
    // traced.
    void FixedUpdate() override { ++fixedUpdates; }
    void Logout() override { m_Trace.Add("Network.Logout"); }
    void SocketClose() override { m_Trace.Add("Network.SocketClose"); }
    void FeedbackError(const std::string& err, const std::string& trace) override;
    void VSFixedUpdate() override { ++vsFixedUpdates; }
    void VSSocketClose() override { m_Trace.Add("VS.SocketClose"); }
    void StatementShow() override;
    bool StatementIsActive() override { return statementActive; }
    void PKRoomListHide() override { m_Trace.Add("PKRoomListUI.Hide"); }

    bool loginDone = false;
    bool statementActive = false;
    // When set, StatementShow leaves the statement open until the test clears statementActive;
    // otherwise it counts as closed at once.
    bool statementStaysOpen = false;
    int fixedUpdates = 0;
    int vsFixedUpdates = 0;
    // The error text and its stack trace argument, one pair per FeedbackError.
    std::vector<std::pair<std::string, std::string>> feedback;

private:
    CallTrace& m_Trace;
};

// Keeps no state beyond the trace and starts no subsystem. The update hooks add an entry per call,
// so Count gives the number of ticks and IndexOf the place of the first.
class RecordingHooks : public ISubsystemHooks {
public:
    explicit RecordingHooks(CallTrace& trace) : m_Trace(trace) {}
    void CreateSoundFront() override { m_Trace.Add("FmodMusicManager.Create"); }
    void DisposeSoundFront() override { m_Trace.Add("FmodMusicManager.Dispose"); }
    void InputInit() override { m_Trace.Add("InputManager.Init"); }
    void InputDispose() override { m_Trace.Add("InputManager.Dispose"); }
    void SweepLeftovers() override { m_Trace.Add("Home.SweepLeftovers"); }
    void InstallDemoSongs() override { m_Trace.Add("DemoSongs.Install"); }
    void LoadFavorites() override { m_Trace.Add("Home.LoadFavorites"); }
    void StopScanFolder() override { m_Trace.Add("Home.StopScanFolder"); }
    void DownloadFixedUpdate() override { m_Trace.Add("SongDownloadManager._FixedUpdate"); }
    void RunUpdate() override { m_Trace.Add("GameRun._Update"); }
    void RunFixedUpdate() override { m_Trace.Add("GameRun._FixedUpdate"); }
    void AttachManagers() override { m_Trace.Add("AttachManagers"); }

private:
    CallTrace& m_Trace;
};

// Installs the three fakes for the lifetime of the object.
class RecordingServices {
public:
    RecordingServices();
    ~RecordingServices();
    // Must stay ahead of the fakes: members are built in this order and destroyed in reverse, so
    // the trace exists for as long as they refer to it.
    CallTrace trace;
    RecordingScreens screens{trace};
    RecordingOnline online{trace};
    RecordingHooks hooks{trace};
};

}  // namespace testsupport
