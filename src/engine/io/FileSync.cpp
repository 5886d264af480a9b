// fsync of files and folders, and the system's own staged-write calls.
#include "engine/io/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace engine {
namespace {

// Pushes written files and folder entries to the disk and supplies the system's implementation of
// the staged-write interface. SyncPath does the work for both sync functions; SystemWrites
// forwards to them and to stdio and rename. Failures come back as errno values or error codes,
// with 0 for success.
int SyncPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return errno;
    // errno is read before close can change it.
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

class SystemWrites final : public IFileWrites {
public:
    std::FILE* Create(const std::filesystem::path& file) override { return std::fopen(file.c_str(), "wb"); }
    int Close(std::FILE* stream, const std::filesystem::path&) override {
        // EIO stands in when errno is 0, so a failure cannot look like success.
        int rc = std::fflush(stream) == 0 ? 0 : (errno != 0 ? errno : EIO);
        // The write-back starts now, without waiting for it: the syncs after the last file then find
        // most of the data on its way.
        if (rc == 0) ::sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE);
        // Closed even after a failed flush, and the first error is kept.
        if (std::fclose(stream) != 0 && rc == 0) rc = errno != 0 ? errno : EIO;
        return rc;
    }
    // Without the qualifier the name would find this member and call it without end.
    int SyncFile(const std::filesystem::path& file) override { return engine::SyncFile(file); }
    int SyncFolder(const std::filesystem::path& folder) override { return engine::SyncFolder(folder); }
    std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        return ec;
    }
};

}  // namespace

int SyncFile(const std::filesystem::path& file) { return SyncPath(file, 0); }

int SyncFolder(const std::filesystem::path& folder) {
    const int rc = SyncPath(folder, O_DIRECTORY);
    return rc == EINVAL ? 0 : rc;
}

std::error_code IFileWrites::Exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
    return {errno, std::generic_category()};
}

IFileWrites& SystemFileWrites() {
    static SystemWrites writes;
    return writes;
}

}  // namespace engine
