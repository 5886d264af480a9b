// Making written files durable, and the file-system calls of a staged write: every file of a folder
// written first, then all of them synced with their folders, then the folder moved into place and its
// parent synced. The calls go through one interface so that a test can see their order.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace engine {

// Flushes a file's data, or a folder's entries, to the disk: the errno of a failure, else 0. A file
// system that cannot sync a folder at all (EINVAL) counts as done.
int SyncFile(const std::filesystem::path& file);
int SyncFolder(const std::filesystem::path& folder);

// The calls a staged write makes. SystemFileWrites() goes to the system; a test passes one that
// records each call and hands it on.
class IFileWrites {
public:
    virtual ~IFileWrites() = default;
    // Opens a new file for writing, truncating it; null with errno set on failure.
    virtual std::FILE* Create(const std::filesystem::path& file) = 0;
    // Flushes and closes the stream, starting its write-back to the disk without waiting for it (no
    // sync): the errno of a failure, else 0.
    virtual int Close(std::FILE* stream, const std::filesystem::path& file) = 0;
    virtual int SyncFile(const std::filesystem::path& file) = 0;
    virtual int SyncFolder(const std::filesystem::path& folder) = 0;
    virtual std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Two existing paths trade names in one step, so that neither name is ever missing; a file
    // system that cannot do this answers EINVAL or ENOSYS.
    virtual std::error_code Exchange(const std::filesystem::path& a, const std::filesystem::path& b);
};

IFileWrites& SystemFileWrites();

}  // namespace engine
