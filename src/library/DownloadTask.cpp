// The download record of a package.
#include "library/DownloadTask.h"

#include <utility>

DownloadTask::DownloadTask(std::weak_ptr<Folder> folder, std::string rootPath, std::string zipFile,
                           std::string url, int32_t totalSize)
    : m_Folder(std::move(folder)),
      m_ZipFile(std::move(zipFile)),
      m_RootPath(std::move(rootPath)),
      m_Url(std::move(url)),
      m_TotalSize(totalSize) {}
