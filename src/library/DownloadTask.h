// The download of one song package: its zip archive fetched over HTTP from the address the server
// gave, saved into the package root "NetDTXFiles", unpacked there with the archive password, and
// deleted. A package entry owns one from the merge of the server's tree until the next merge
// replaces it; the download manager runs it and hands its progress and its end to the listeners.
// The fetch streams into a part file of a short name fixed for the package (so that a package folder
// name of any valid length downloads) and moves on when the manager polls it on the fixed step; the
// save and the unpack run on a worker whose result comes back through the main-thread dispatcher.
// A run that fails leaves no package folder that looks complete, and tells the player why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/Task.h"
#include "engine/io/HttpRequest.h"
#include "library/PackageUnpacker.h"
#include "library/ProgressListener.h"

class Folder;

class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
public:
    enum class State : int32_t { Downloading = 0, Unzip = 1, Done = 2 };
    enum class ErrorType : int32_t { None = 0, FileSizeError = 1, NetworkError = 2, CreateFileError = 3 };

    // How long a connect may take, how long a transfer may stall, how long it may take in all and
    // the least average rate it must keep after a first while; settings of the program.
    static inline double connectTimeout_s = 30;
    static inline double stallTimeout_s = 60;
    static inline double deadline_s = 4 * 3600;
    static inline double minAverageRate = 2048;
    static inline double rateGrace_s = 30;
    // A body beyond this is cut off when the server announced no size.
    static constexpr int64_t kMaxBodyWithoutSize = int64_t{2} << 30;

    // zipFile: the package root joined with the package folder plus ".zip".
    DownloadTask(std::weak_ptr<Folder> folder, std::string rootPath, std::string zipFile, std::string url,
                 int32_t totalSize);
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // The whole download, as a task resumed each frame (the manager starts it). retry changes nothing.
    static engine::Task Run(std::shared_ptr<DownloadTask> self, bool retry);
    // Moves the fetch on and reports the current progress to the listeners; every fixed step while
    // the task is listed.
    void _FixedUpdate();
    void RefreshProgress(float progress, const std::string& text);
    // Every listener's finish, then the entry's own finish action.
    void CallDownloadFinish();
    // Bytes received so far by the fetch, 0 before the request exists.
    int32_t GetCurrentLength() const;
    // Ends a fetch or an unpack that still runs, without results (the manager at quit).
    void Abandon();
    // The player's cancel: a fetch that still runs ends with nothing kept and no error dialog; the
    // task then reaches Done as after a failure. False once the fetch is over (an unpack is not
    // cancelled: it is on its way to a whole package).
    bool Cancel();
    bool Cancelled() const { return m_Cancelled; }

    // The last run ended with the package folder complete on storage.
    bool Succeeded() const { return m_Succeeded; }
    // The package's folder under the root, as the archive holds it.
    const std::string& PackageFolder() const { return m_PackageFolder; }

    State m_State = State::Downloading;
    std::weak_ptr<Folder> m_Folder;  // the library entry; not owned
    std::string m_ZipFilePath;       // the part file being written, set when saving begins
    std::string m_ZipFile;           // names the package folder; no file is made under this name
    std::string m_RootPath;
    std::string m_Url;
    int32_t m_TotalSize = 0;
    float m_Progress = 0;  // unpack progress of the current entry
    std::string m_ProgressText;
    // Set by the manager when it accepts the task; the caller's list itself.
    std::shared_ptr<ProgressListenerList> m_Listener;
    ErrorType errCode = ErrorType::None;
    std::string errMsg;
    std::unique_ptr<engine::HttpRequest> m_WebRequest;

private:
    engine::Task WebRequest(std::string url);
    engine::Task UnZipFolderCoroutine();
    void OnUnpacked(const PackageUnpacker::Result& result);
    // A failed save of the archive: the errno of the failure and its message.
    void SaveFailed(int error, const std::string& message);
    // A fetch that failed: errCode and errMsg, the reason in the player's language.
    void FetchFailed();
    // The unpack found no archive: the reason, from what the server sent.
    void ShowNotAPackage(const std::string& reason);
    // Short names beside the package folder, the same for every attempt at this package.
    std::filesystem::path PartFile() const;
    std::filesystem::path ArchiveFile() const;

    std::string m_PackageFolder;
    std::unique_ptr<PackageUnpacker> m_Unpacker;
    std::optional<PackageUnpacker::Result> m_UnpackResult;
    bool m_Succeeded = false;
    bool m_Cancelled = false;
};
