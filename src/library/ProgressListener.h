// The base of everything that follows a song-package download: the item views of the home screen
// and its top bar. One listener hears every download it was registered for, so each filters by the
// package name itself. Either callback may be unset. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ProgressListener {
public:
    virtual ~ProgressListener() = default;

    // Every fixed step while the download runs: the package's folder under "NetDTXFiles", the
    // progress from 0 to 1, and a text (empty while fetching, naming the entry while unpacking).
    std::function<void(const std::string& packageName, float progress, const std::string& text)>
        OnDownloadProgress;
    // Once, when the download has ended, whether it succeeded or not.
    std::function<void()> OnDownloadFinish;
};

// The listeners of one download, in call order. A listener that no longer exists is skipped.
using ProgressListenerList = std::vector<std::weak_ptr<ProgressListener>>;
