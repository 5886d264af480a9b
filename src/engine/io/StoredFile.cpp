// Bounded reading of stored files and keeping damaged ones aside.
#include "engine/io/StoredFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

// Reads a file into memory under a size limit, and moves a damaged one aside by renaming it. The
// result starts out as Missing, so the early returns for an absent or non-regular file leave it
// untouched. The size is tested once from fstat and again as bytes arrive, and each way out after
// a successful open closes the descriptor.
StoredRead ReadStoredFile(const std::filesystem::path& path, std::uintmax_t limit) {
    StoredRead result;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat test then
    // turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return result;
        result.status = StoredRead::Status::Unreadable;
        result.error = std::string("open: ") + std::strerror(errno);
        return result;
    }
    struct stat st {};
    // Asking the descriptor rather than the path makes sure that the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    const auto tooLarge = [&] {
        result.status = StoredRead::Status::TooLarge;
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        result.error = "larger than " + std::to_string(limit) + " bytes";
        ::close(fd);
        return result;
    };
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return tooLarge();
    result.bytes.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    for (;;) {
        // One byte of room past what stat said, to see a file that grew.
        if (have == result.bytes.size()) {
            if (have > limit) return tooLarge();
            // With a limit of 10 and a 10-byte file the buffer grows to 11: an eleventh byte means
            // too large, end of file means it fits.
            result.bytes.resize(std::min<std::uintmax_t>(limit + 1, have + 4096));
        }
        const ssize_t n = ::read(fd, result.bytes.data() + have, result.bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.status = StoredRead::Status::Unreadable;
            result.error = std::string("read: ") + std::strerror(errno);
            result.bytes.clear();
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    if (have > limit) {
        result.status = StoredRead::Status::TooLarge;
        result.bytes.clear();
        result.error = "larger than " + std::to_string(limit) + " bytes";
        return result;
    }
    // Cuts off the spare room added for the growth test.
    result.bytes.resize(have);
    result.status = StoredRead::Status::Ok;
    return result;
}

std::optional<std::filesystem::path> KeepAsDamaged(const std::filesystem::path& path) {
    std::filesystem::path bad = path;
    bad += ".bad";
    if (::rename(path.c_str(), bad.c_str()) != 0) return std::nullopt;
    return bad;
}

}  // namespace engine
