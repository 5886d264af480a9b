// Package-tree checks.
#include "net/PackageTree.h"

#include <string>

#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/io/WebAddress.h"
#include "net/ReplyFields.h"

namespace net {

namespace {

// Filters a package tree received as JSON before the rest of the program uses it.
// FilterPackageTree checks each package's folder path and zip address, then has FilterSongs check
// its songs. A bad entry is left out with a logged warning and the others stay in order; only a
// tree without a usable folderList is refused as a whole.
void Dropped(const std::string& what, const std::string& name, const char* why) {
    engine::Log::Warning("SongPackageInfo: dropped " + what + " \"" + name + "\": " + why);
}

// The package's songs that pass; false when "songList" is there but is not a list.
bool FilterSongs(nlohmann::json& package, const std::string& folderPath) {
    // A package without a songList passes unchanged, unlike one whose songList has the wrong type.
    auto it = package.find("songList");
    if (it == package.end()) return true;
    if (!it->is_array()) return false;
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& song : *it) {
        const auto path = TextOf(Member(song, "songPath"));
        const auto id = IntOf(Member(song, "song_id"));
        if (!path || !id) {
            Dropped("a song of the package", folderPath, "no songPath or song_id");
            continue;
        }
        if (!IsSafeRelativePath(*path)) {
            Dropped("the song", *path, "not a safe relative path");
            continue;
        }
        nlohmann::json copy = song;
        // Stores the id as the integer IntOf read, so later readers find one form.
        copy["song_id"] = *id;
        kept.push_back(std::move(copy));
    }
    *it = std::move(kept);
    // Three songs, one without an id and one with a refused path, leave one. Even an emptied list
    // returns true, so the package stays.
    return true;
}

}  // namespace

bool IsSafeRelativePath(std::string_view path) { return engine::IsSafeRelativePath(path); }

bool IsWebAddress(std::string_view url) { return engine::IsWebAddress(url); }

std::optional<nlohmann::json> FilterPackageTree(const nlohmann::json& tree) {
    const nlohmann::json* list = Member(tree, "folderList");
    // No value means the tree is unusable; an empty folderList still gives a tree.
    if (!list || !list->is_array()) return std::nullopt;
    nlohmann::json out = tree;
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& element : *list) {
        const auto folderPath = TextOf(Member(element, "folderPath"));
        if (!folderPath) {
            Dropped("a package", "", "no folderPath");
            continue;
        }
        if (!IsSafeRelativePath(*folderPath)) {
            Dropped("the package", *folderPath, "not a safe relative path");
            continue;
        }
        const nlohmann::json* zip = Member(element, "folderZipPath");
        if (zip && !zip->is_string()) {
            Dropped("the package", *folderPath, "its zip address is not a text");
            continue;
        }
        // A missing or empty zip address is accepted; only a non-empty one must be a web address.
        if (zip && !zip->get_ref<const std::string&>().empty() &&
            !IsWebAddress(zip->get_ref<const std::string&>())) {
            Dropped("the package", *folderPath, "its zip address is not http or https");
            continue;
        }
        // Works on a copy, since the input is const. Packages nested inside this one are removed
        // unchecked, so the result is one level deep.
        nlohmann::json package = element;
        package.erase("folderList");
        if (!FilterSongs(package, *folderPath)) {
            Dropped("the package", *folderPath, "its songList is not a list");
            continue;
        }
        kept.push_back(std::move(package));
    }
    // Replaces only the list; the tree's other top-level fields are carried over unchecked.
    out["folderList"] = std::move(kept);
    return out;
}

}  // namespace net
