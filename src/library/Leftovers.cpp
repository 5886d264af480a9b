// Sweeping the package root of interrupted downloads and unpacks.
#include "library/Leftovers.h"

#include <string>
#include <system_error>
#include <vector>

#include "engine/Log.h"
#include "library/PackageUnpacker.h"

namespace fs = std::filesystem;

namespace library {

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool Stopped(const StopAsked& stop) { return stop && stop(); }

}  // namespace

// "songs/Pack" gives "songs/.Pack.unpack". The marks add 8 bytes, so a name over 247 bytes
// switches to the 16 hex digits of ShortName. The result depends on the path alone, so the unpack
// and the sweep arrive at the same folder.
fs::path StagingFolderOf(const fs::path& packageFolder) {
    const std::string name = packageFolder.filename().string();
    std::string hidden = "." + name + ".unpack";
    // A package folder name near the longest a name may be leaves no room for the marks around it.
    if (hidden.size() > 255) hidden = "." + PackageUnpacker::ShortName(name) + ".unpack";
    return packageFolder.parent_path() / hidden;
}

// The mark may stand anywhere after the dot, so ".Pack.unpack-old", the name an old package steps
// aside under, counts too.
bool IsStagingName(std::string_view name) {
    return name.size() > 1 && name.front() == '.' && name.find(".unpack") != std::string_view::npos;
}

bool RemoveTree(const fs::path& folder, const StopAsked& stop) {
    std::error_code ec;
    // Looks at the link itself, so a link to a folder skips the listing below and only the link is
    // removed.
    const fs::file_status status = fs::symlink_status(folder, ec);
    // A path that is already missing counts as removed, whether or not ec reports it; any other
    // error is a failure.
    if (ec || !fs::exists(status)) return !ec || ec == std::errc::no_such_file_or_directory;
    if (fs::is_directory(status)) {
        // The names first: removing while the iterator walks would skip entries.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        if (ec) return false;
        for (const fs::path& child : children) {
            // The first child that fails or is stopped ends the walk, since a folder that still
            // holds something cannot be removed.
            if (Stopped(stop) || !RemoveTree(child, stop)) return false;
        }
    }
    if (Stopped(stop)) return false;
    fs::remove(folder, ec);
    return !ec;
}

int SweepPackageLeftovers(const fs::path& root, const StopAsked& stop, int maxDepth) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    int removed = 0;
    const auto gone = [&](const fs::path& p, const char* what) {
        ++removed;
        engine::Log::Info(std::string("Removed ") + what + " left by an interrupted download: " + p.string());
    };
    // Archives first, while the folders that show them unpacked are still there to see.
    for (const fs::directory_entry& e : entries) {
        if (Stopped(stop)) return removed;
        std::error_code entryError;
        // The link test comes first because is_regular_file follows links.
        if (e.is_symlink(entryError) || !e.is_regular_file(entryError)) continue;
        const std::string name = e.path().filename().string();
        if (EndsWith(name, ".zip.part")) {
            if (fs::remove(e.path(), entryError)) gone(e.path(), "a partial download");
        } else if (name.starts_with(".dl-") && EndsWith(name, ".zip")) {
            // A download's own archive name: nothing downloads before the sweep has ended.
            if (fs::remove(e.path(), entryError)) gone(e.path(), "a package archive");
        } else if (EndsWith(name, ".zip")) {
            // "Pack.zip" is checked against "Pack" and ".Pack.unpack" beside it. With neither
            // there the archive stays.
            const fs::path folder = root / name.substr(0, name.size() - 4);
            if (fs::is_directory(folder, entryError) ||
                fs::is_directory(StagingFolderOf(folder), entryError)) {
                if (fs::remove(e.path(), entryError)) gone(e.path(), "a package archive");
            }
        }
    }
    for (const fs::directory_entry& e : entries) {
        if (Stopped(stop)) return removed;
        std::error_code entryError;
        if (e.is_symlink(entryError) || !e.is_directory(entryError)) continue;
        const std::string name = e.path().filename().string();
        if (IsStagingName(name)) {
            // A removal cut short is not counted; the folder keeps its name, so the next sweep
            // finds it again.
            if (RemoveTree(e.path(), stop)) gone(e.path(), "an unpack folder");
        } else if (name.front() != '.' && maxDepth > 1) {
            // The given root uses up one level: the default of 4 reaches three folder levels below
            // it, and 1 sweeps the root alone.
            removed += SweepPackageLeftovers(e.path(), stop, maxDepth - 1);
        }
    }
    return removed;
}

}  // namespace library
