// Temporary file, fsync, rename; one lock per target path.
#include "engine/io/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace engine {
namespace {

std::mutex& LockFor(const std::filesystem::path& path) {
    static std::mutex tableMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::lock_guard lock(tableMutex);
    auto& slot = table[std::filesystem::absolute(path).lexically_normal().string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

WriteResult WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    static std::atomic<unsigned> counter{0};
    std::lock_guard lock(LockFor(path));

    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto tmp = dir / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                            std::to_string(counter.fetch_add(1)));

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 0777);
    if (fd < 0) return {false, ErrnoText("open")};
    ::fchmod(fd, mode & 0777);  // the umask must not widen or narrow what the caller asked for

    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            WriteResult r{false, ErrnoText("write")};
            ::close(fd);
            ::unlink(tmp.c_str());
            return r;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        WriteResult r{false, ErrnoText("fsync")};
        ::close(fd);
        ::unlink(tmp.c_str());
        return r;
    }
    if (::close(fd) != 0) {
        WriteResult r{false, ErrnoText("close")};
        ::unlink(tmp.c_str());
        return r;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        WriteResult r{false, ErrnoText("rename")};
        ::unlink(tmp.c_str());
        return r;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {true, {}};
}

int RemoveLeftoverTemporaries(const std::filesystem::path& path) {
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string prefix = "." + path.filename().string() + ".tmp";
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // The writer's process id follows the prefix, up to the "_" of its counter.
        const std::string rest = name.substr(prefix.size());
        const auto underscore = rest.find('_');
        if (underscore == std::string::npos || underscore == 0) continue;
        long pid = 0;
        try {
            pid = std::stol(rest.substr(0, underscore));
        } catch (const std::exception&) {
            continue;
        }
        if (pid <= 0) continue;
        const bool ours = pid == static_cast<long>(::getpid());
        if (ours || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
        std::error_code removeError;
        if (std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace engine
