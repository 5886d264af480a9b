// Reading the program's own stored files (settings, preferences, favourites): a file far larger than
// any of them can be is refused unread, and a damaged one is kept beside its place, so that the
// fresh file written next never replaces what the player had.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// Larger than any stored file the program writes by far; a file above it is damage, not data.
inline constexpr std::uintmax_t kStoredFileLimit = std::uintmax_t{1} << 20;

struct StoredRead {
    enum class Status { Ok, Missing, TooLarge, Unreadable };
    Status status = Status::Missing;
    std::string bytes;  // the whole file when Ok
    std::string error;  // why it was refused (TooLarge, Unreadable)

    bool Ok() const { return status == Status::Ok; }
    // Present but of no use: too large or unreadable.
    bool Damaged() const { return status == Status::TooLarge || status == Status::Unreadable; }
};

// The whole file when it is a regular file of at most `limit` bytes. Missing covers anything that is
// not a regular file (nothing there, a folder). The size is checked before a byte is read, and the
// read stops past the limit, so a file that grows meanwhile is refused as well.
StoredRead ReadStoredFile(const std::filesystem::path& path, std::uintmax_t limit = kStoredFileLimit);

// Renames a damaged file to its name plus ".bad" (replacing an older one); the new path, or nothing
// when the rename fails.
std::optional<std::filesystem::path> KeepAsDamaged(const std::filesystem::path& path);

}  // namespace engine
