// Owner-only creation with the modes given to mkdir and open themselves (the umask can only take
// rights away), rather than a chmod after the fact.
#include "server/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace server {
namespace {

std::string Reason(const std::filesystem::path& path) { return path.string() + ": " + std::strerror(errno); }

// Takes the rights of group and others away from a file we own; a missing file is fine.
bool Tighten(const std::filesystem::path& file, std::string& error) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = Reason(file);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = file.string() + " is not a regular file";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(file.c_str(), st.st_mode & 0700) != 0) {
        error = Reason(file);
        return false;
    }
    return true;
}

}  // namespace

bool CreatePrivateFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    const auto parent = folder.parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno == EEXIST && std::filesystem::is_directory(folder, ec)) return true;
    error = "cannot create the folder " + Reason(folder);
    return false;
}

bool CreatePrivateFile(const std::filesystem::path& file, std::string& error) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST) {
        error = "cannot create " + Reason(file);
        return false;
    }
    // Made by an older build, or by hand: whatever it was, it holds secrets now.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (!Tighten(file.string() + suffix, error)) return false;
    }
    return true;
}

}  // namespace server
