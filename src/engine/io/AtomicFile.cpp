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
#include <system_error>
#include <vector>

namespace engine {
namespace {

// Replaces files by writing a temporary one beside the target and renaming it, and clears away
// temporaries whose writer has died. WriteFileAtomic holds a per-path mutex from the table here,
// which serves this process only; the process id and counter in the temporary name keep other
// writers apart. The two cleaners parse that id back out of the name and delete a file when no
// such process exists. Mutexes stay in the table for good, so a returned reference remains valid,
// and paths are made absolute and normalised first, so "a/../b" and "b" share one.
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
    // The same folder keeps the rename within one file system, where it can replace the target in
    // one step. With process 4242 and counter 7, "Pad.ini" gets ".Pad.ini.tmp4242_7".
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
            // The text is taken before close and unlink, which may change errno.
            WriteResult r{false, ErrnoText("write")};
            ::close(fd);
            ::unlink(tmp.c_str());
            return r;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Synced before the rename: otherwise a crash could leave the new name on a file whose data
    // never reached the disk.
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

bool IsAtomicLeftoverName(std::string_view name, long* pid) {
    if (name.size() < 2 || name.front() != '.') return false;
    // The last ".tmp" counts, since the target's own name may contain one.
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp == 0) return false;
    std::string_view rest = name.substr(tmp + 4);
    const size_t underscore = rest.find('_');
    if (underscore == 0 || underscore == std::string_view::npos || underscore + 1 == rest.size())
        return false;
    long value = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (i == underscore) continue;
        if (rest[i] < '0' || rest[i] > '9') return false;
        // Growth stops at nine digits, so a long number cannot overflow.
        if (i < underscore && value < 100000000) value = value * 10 + (rest[i] - '0');
    }
    if (pid) *pid = value;
    return true;
}

namespace {

// A writer that still runs may yet rename its temporary file.
bool WriterGone(long pid) {
    // Signal 0 just tests whether the process exists; EPERM means it does but belongs to another
    // user. Ids of 0 or less would address groups of processes.
    return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM;
}

}  // namespace

int SweepAtomicLeftovers(const std::filesystem::path& folder, int maxDepth,
                         const std::function<bool()>& stop) {
    namespace fs = std::filesystem;
    if (stop && stop()) return 0;
    std::error_code ec;
    // Listed in full before anything is deleted, so removals do not disturb the iteration.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    int removed = 0;
    for (const fs::directory_entry& e : entries) {
        std::error_code entryError;
        if (e.is_symlink(entryError)) continue;
        const std::string name = e.path().filename().string();
        long pid = 0;
        if (e.is_regular_file(entryError) && IsAtomicLeftoverName(name, &pid)) {
            if (WriterGone(pid) && fs::remove(e.path(), entryError)) ++removed;
        } else if (maxDepth > 1 && e.is_directory(entryError)) {
            // With maxDepth 2 the subfolders are visited with 1 and go no deeper.
            removed += SweepAtomicLeftovers(e.path(), maxDepth - 1, stop);
        }
    }
    return removed;
}

int RemoveLeftoverTemporaries(const std::filesystem::path& path) {
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string prefix = "." + path.filename().string() + ".tmp";
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        long pid = 0;
        // A second ".tmp" marks another target: for "a", the file ".a.tmp1.tmp99_0" fits the
        // prefix but belongs to "a.tmp1".
        if (!name.starts_with(prefix) || name.find(".tmp", prefix.size()) != std::string::npos ||
            !IsAtomicLeftoverName(name, &pid) || !WriterGone(pid))
            continue;
        std::error_code removeError;
        if (std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace engine
