// The one gate for paths that come from outside (charts, server replies, zip entries, settings):
// they resolve under a root or not at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Separators normalised to '/', "." parts dropped and ".." folded. Refused (nullopt): a NUL,
// an absolute path (a leading separator or a drive letter), or a ".." that climbs above the root.
std::optional<std::string> NormaliseRelativePath(std::string_view relative);

// The non-empty parts of a '/'-separated path, in order ("a//b/" gives "a", "b").
std::vector<std::string> PathComponents(std::string_view path);

// A path from outside that may be joined to a root: not empty, no NUL, not absolute, no ".." part
// (not even one that folds back inside), and not only "." parts.
bool IsSafeRelativePath(std::string_view path);

// root / relative, after NormaliseRelativePath. When the exact name is missing, each component
// is matched case-insensitively (ASCII) against the folder's entries. The result need not exist:
// components that match nothing are kept as given.
std::optional<std::filesystem::path> ResolveUnder(const std::filesystem::path& root,
                                                  std::string_view relative);

}  // namespace engine
