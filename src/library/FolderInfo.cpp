// Reading the server's package tree, checked where the library takes it.
#include "library/FolderInfo.h"

#include <limits>

#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/io/WebAddress.h"

namespace {

// Returns a pointer into the given document, so it holds only while that document lives and is
// unchanged. An element that is not an object, such as a bare number in a list, gives null for any
// key, and the readers below then keep their defaults instead of throwing.
const nlohmann::json* Member(const nlohmann::json& json, const char* key) {
    if (!json.is_object()) return nullptr;
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// The caller's value is touched only on a string, so what the struct was initialised with serves
// as the default.
void ReadText(const nlohmann::json& json, const char* key, std::string& out) {
    const nlohmann::json* v = Member(json, key);
    if (v && v->is_string()) out = v->get<std::string>();
}

// Whole numbers only, within 32 bits.
void ReadInt(const nlohmann::json& json, const char* key, int32_t& out) {
    const nlohmann::json* v = Member(json, key);
    if (!v) return;
    if (v->is_number_integer()) {
        const auto n = v->get<int64_t>();
        // The range is tested in 64 bits before narrowing: 2147483647 is taken, while 2147483648
        // leaves the default instead of wrapping to a negative number. A value written as 3.0 is a
        // float to the parser and is not read at all.
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
            out = static_cast<int32_t>(n);
        }
    } else if (v->is_number_unsigned() && v->get<uint64_t>() <= std::numeric_limits<int32_t>::max()) {
        out = static_cast<int32_t>(v->get<uint64_t>());
    }
}

void Dropped(const std::string& what, const std::string& name, const char* why) {
    engine::Log::Warning("Package tree: dropped " + what + " \"" + name + "\": " + why);
}

// Calls itself once per package with isRoot false, which ends the recursion at the second level
// however deeply the reply is nested.
FolderInfo ReadNode(const nlohmann::json& json, bool isRoot) {
    FolderInfo info;
    ReadInt(json, "folderid", info.folderid);
    ReadText(json, "folderPath", info.folderPath);
    ReadText(json, "folderName", info.folderName);
    ReadText(json, "folderZipPath", info.folderZipPath);
    ReadText(json, "uploadTime", info.uploadTime);
    ReadText(json, "genre", info.genre);
    ReadInt(json, "isAppleAudit", info.isAppleAudit);
    ReadInt(json, "size", info.size);
    ReadInt(json, "level", info.level);
    ReadInt(json, "order", info.order);
    ReadInt(json, "no_intro", info.no_intro);
    if (const nlohmann::json* songs = Member(json, "songList"); songs && songs->is_array()) {
        for (const auto& s : *songs) {
            SongInfo song;
            ReadInt(s, "song_id", song.song_id);
            ReadText(s, "title", song.title);
            ReadText(s, "songPath", song.songPath);
            // An entry without a songPath reaches this test with an empty path. A refused song
            // costs only itself: the loop goes on with the next one.
            if (!engine::IsSafeRelativePath(song.songPath)) {
                Dropped("the song", song.songPath, "its path is not a safe relative path");
                continue;
            }
            info.songList.push_back(std::move(song));
        }
    }
    // Only the root's list names packages.
    if (!isRoot) return info;
    if (const nlohmann::json* list = Member(json, "folderList"); list && list->is_array()) {
        for (const auto& element : *list) {
            FolderInfo package = ReadNode(element, false);
            if (!engine::IsSafeRelativePath(package.folderPath)) {
                Dropped("the package", package.folderPath, "its folder is not a safe relative path");
                continue;
            }
            // An empty address passes, as a package without an archive is still listed.
            if (!package.folderZipPath.empty() && !engine::IsWebAddress(package.folderZipPath)) {
                Dropped("the package", package.folderPath, "its archive address is not http or https");
                continue;
            }
            info.folderList.push_back(std::move(package));
        }
    }
    return info;
}

}  // namespace

// The root's own folderPath is not checked, unlike those of its packages. JSON that is not an
// object gives a node with default values and empty lists.
FolderInfo FolderInfo::FromJson(const nlohmann::json& json) { return ReadNode(json, true); }
