// Path helpers of the song library: files named by charts and definitions found case-blind in their
// folder, and folder links that must not lead a walk out of its root or round in a loop.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace library {

// The regular file `name` names inside `folder`, matched case-blind per component; none when the
// name is not a safe relative path or no such file exists.
std::optional<std::filesystem::path> ResolveInFolder(const std::filesystem::path& folder,
                                                     std::string_view name);

// The file's extension equals `extension` (".dtx"), ignoring ASCII case.
bool HasExtension(const std::filesystem::path& file, std::string_view extension);

// A directory entry that is a folder the library may enter: a real folder, or a link to a folder
// whose target lies inside `canonicalRoot`. Unreadable entries count as not.
bool IsEnterableFolder(const std::filesystem::directory_entry& entry,
                       const std::filesystem::path& canonicalRoot);

// The folder's canonical path, or none when it cannot be resolved.
std::optional<std::filesystem::path> Canonical(const std::filesystem::path& folder);

}  // namespace library
