// The download of one song package: where its archive comes from and where it goes. A package
// entry owns one from the merge of the server's tree until the next merge replaces it. This holds
// what the merge gives it; fetching and unpacking come with the download manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Folder;

class DownloadTask {
public:
    enum class State : int32_t { Downloading = 0, Unzip = 1, Done = 2 };
    enum class ErrorType : int32_t { None = 0, FileSizeError = 1, NetworkError = 2, CreateFileError = 3 };

    // zipFile: the package root joined with the package folder plus ".zip".
    DownloadTask(std::weak_ptr<Folder> folder, std::string rootPath, std::string zipFile, std::string url,
                 int32_t totalSize);

    State m_State = State::Downloading;
    std::weak_ptr<Folder> m_Folder;  // the library entry; not owned
    std::string m_ZipFile;
    std::string m_RootPath;
    std::string m_Url;
    int32_t m_TotalSize = 0;
    ErrorType errCode = ErrorType::None;
    std::string errMsg;
};
