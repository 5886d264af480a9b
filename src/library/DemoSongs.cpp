// Copying the demo songs into an empty local song root. Every song is put together in a staging
// folder beside the root and moved in whole, so that a kill or a full disk never leaves a song
// without its music; the staging folder lives as long as the copy and marks it unfinished.
#include "library/DemoSongs.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "engine/Log.h"
#include "engine/io/FileSync.h"
#include "engine/io/PathResolver.h"
#include "library/Home.h"

namespace fs = std::filesystem;

namespace {

fs::path RootWithoutSlash(const fs::path& root) {
    fs::path normal = root.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal;
}

// Copies `from` (a file or a folder tree) to `to`, which does not exist yet, and makes every copied
// file and folder durable. Links are not followed. An error text, or nothing.
std::optional<std::string> CopyDurably(const fs::path& from, const fs::path& to, int& files) {
    std::error_code ec;
    const auto status = fs::symlink_status(from, ec);
    if (ec) return from.string() + ": " + ec.message();
    if (fs::is_regular_file(status)) {
        if (!fs::copy_file(from, to, fs::copy_options::none, ec)) return to.string() + ": " + ec.message();
        if (const int err = engine::SyncFile(to))
            return to.string() + ": " + std::generic_category().message(err);
        ++files;
        return std::nullopt;
    }
    if (!fs::is_directory(status)) return std::nullopt;  // links and the like are not demo content
    if (!fs::create_directory(to, ec) && ec) return to.string() + ": " + ec.message();
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) return from.string() + ": " + ec.message();
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (auto error = CopyDurably(entry, to / entry.filename(), files)) return error;
    }
    if (const int err = engine::SyncFolder(to))
        return to.string() + ": " + std::generic_category().message(err);
    return std::nullopt;
}

// Moves a staged entry to its place and makes the move durable.
std::optional<std::string> MoveIn(const fs::path& staged, const fs::path& target) {
    std::error_code ec;
    fs::rename(staged, target, ec);
    if (ec) return target.string() + ": " + ec.message();
    if (const int err = engine::SyncFolder(target.parent_path()))
        return target.parent_path().string() + ": " + std::generic_category().message(err);
    return std::nullopt;
}

// Files of a packaged song that an existing folder of that name lacks, relative to the song.
std::vector<fs::path> MissingFiles(const fs::path& packagedSong, const fs::path& target) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(packagedSong, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || it->is_symlink(fileError)) continue;
        const auto relative = fs::relative(it->path(), packagedSong, fileError);
        if (fileError) continue;
        if (!fs::exists(fs::symlink_status(target / relative, fileError))) missing.push_back(relative);
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

}  // namespace

bool DemoSongs::HoldsSong(const fs::path& root, int maxDepth) {
    std::error_code ec;
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // Links are not followed: a song behind one is not the root's own.
        if (!it->is_directory(entryError) || it->is_symlink(entryError)) continue;
        if (Home::IsSongFolder(it->path())) return true;
        if (maxDepth > 1 && HoldsSong(it->path(), maxDepth - 1)) return true;
    }
    return false;
}

fs::path DemoSongs::StagingFolder(const fs::path& localRoot) {
    const fs::path root = RootWithoutSlash(localRoot);
    return root.parent_path() / ("." + root.filename().string() + ".demo-copy");
}

int DemoSongs::InstallIfEmpty(const fs::path& packaged, const fs::path& localRoot) {
    std::error_code ec;
    if (!fs::is_directory(packaged, ec)) return 0;
    const fs::path root = RootWithoutSlash(localRoot);
    const fs::path staging = StagingFolder(root);
    const bool unfinished = fs::exists(fs::symlink_status(staging, ec));
    if (!unfinished && HoldsSong(root)) return 0;

    // What a killed copy left in staging is thrown away; the folder itself stays until the end.
    fs::remove_all(staging, ec);
    fs::create_directories(root, ec);
    if (!fs::create_directory(staging, ec) || engine::SyncFolder(root.parent_path()) != 0) {
        engine::Log::Error("The demo songs could not be copied: no staging folder " + staging.string() +
                           (ec ? ": " + ec.message() : std::string()));
        return 0;
    }

    std::vector<fs::path> entries;
    for (fs::directory_iterator it(packaged, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());

    int copied = 0;
    std::optional<std::string> error;
    for (const auto& entry : entries) {
        const auto target = engine::ResolveUnder(root, entry.filename().generic_string());
        if (!target) continue;
        std::error_code entryError;
        const auto targetStatus = fs::symlink_status(*target, entryError);
        if (!fs::exists(targetStatus)) {
            const fs::path staged = staging / entry.filename();
            int files = 0;
            error = CopyDurably(entry, staged, files);
            if (!error) error = MoveIn(staged, *target);
            if (error) break;
            copied += files;
        } else if (fs::is_directory(targetStatus) && fs::is_directory(entry, entryError)) {
            // A song an earlier, cut copy left behind gets the files it lacks; nothing is replaced.
            for (const auto& relative : MissingFiles(entry, *target)) {
                const fs::path staged = staging / "file";
                int files = 0;
                fs::create_directories((*target / relative).parent_path(), entryError);
                error = CopyDurably(entry / relative, staged, files);
                if (!error) error = MoveIn(staged, *target / relative);
                if (error) break;
                copied += files;
            }
            if (error) break;
        }
    }
    if (error) {
        // The staging folder stays: the next start sees the copy unfinished and goes on with it.
        engine::Log::Error("A demo song could not be copied: " + *error);
        return copied;
    }
    fs::remove_all(staging, ec);
    engine::SyncFolder(root.parent_path());
    if (copied > 0) engine::Log::Info("Demo songs copied into " + root.string());
    return copied;
}
