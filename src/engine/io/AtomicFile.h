// The one writer of files: a temporary file beside the target, flushed and synced, then
// renamed over it, so a reader never sees half a file and a failed save keeps the old one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

struct WriteResult {
    bool ok = false;
    std::string error;  // empty when ok
};

// Writes of one path are serialised; different paths proceed in parallel.
// `mode` is applied to the new file before it replaces the old one (0600 for secrets).
WriteResult WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Removes the temporary files that writes of `path` left behind when their process was killed
// (those of processes still running are left alone). The number removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& path);

}  // namespace engine
