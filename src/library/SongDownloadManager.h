// The song-package downloads that run now, at most five, in the order they were accepted. Each
// accepted download runs as a task resumed each frame on the manager's object; every fixed step the
// manager hands each running download's progress to its listeners, and a download that has ended
// gets its finish notifications, leaves the list and shows its error, if any (none for one the player
// cancelled). A song start is
// refused while any download is listed. The list belongs to the class, so it can be counted before
// the manager's object exists. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "library/ProgressListener.h"

class DownloadTask;

class SongDownloadManager : public engine::Component {
public:
    static constexpr int kMaxTasks = 5;

    static inline std::vector<std::shared_ptr<DownloadTask>> m_DownloadTasks;

    // The manager; the first use without one makes it on an object of its own.
    static SongDownloadManager* Instance();
    static int TaskNumber() { return static_cast<int>(m_DownloadTasks.size()); }

    // Accepts and starts the download, or refuses it with the "WaitDownload" dialog when five run.
    static void AddDownloadTask(const std::shared_ptr<DownloadTask>& task,
                                std::shared_ptr<ProgressListenerList> listener, bool retry);
    // The dialog of a refused download.
    static void ShowWaitDownload();
    // One pass of progress reports and clean-up; the application root calls it every fixed step.
    static void _FixedUpdate();

    void Awake() override;
    // The downloads still running are lost with the application; their handles are let go here.
    void OnDestroy() override;

private:
    static inline SongDownloadManager* m_Instance = nullptr;
};
