// The song-package downloads that run now, in the order they were accepted. A song start is
// refused while any is listed. The list belongs to the class, so it can be counted before the
// manager's object exists.
#pragma once

#include <memory>
#include <vector>

class DownloadTask;

class SongDownloadManager {
public:
    static constexpr int kMaxTasks = 5;

    static inline std::vector<std::shared_ptr<DownloadTask>> m_DownloadTasks;

    static int TaskNumber() { return static_cast<int>(m_DownloadTasks.size()); }
};
