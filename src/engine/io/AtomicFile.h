// The one writer of files: a temporary file beside the target, flushed and synced, then
// renamed over it, so a reader never sees half a file and a failed save keeps the old one.
#pragma once

#include <filesystem>
#include <functional>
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

// A name of the writer's temporary files, ".NAME.tmpPID_N"; `pid` gets the PID in it.
bool IsAtomicLeftoverName(std::string_view name, long* pid = nullptr);

// Deletes the temporary files that writes of processes no longer running left in `folder` and its
// folders, down to `maxDepth` levels (1: the folder only), links not followed. A write of this
// process or of one still running is left alone. `stop` (may be null) is asked between folders.
// Returns the number deleted.
int SweepAtomicLeftovers(const std::filesystem::path& folder, int maxDepth = 1,
                         const std::function<bool()>& stop = nullptr);

// Removes the temporary files that writes of `path` left behind when their process was killed
// (those of processes still running are left alone). The number removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& path);

}  // namespace engine
