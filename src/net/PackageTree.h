// The check of the server's song-package tree where it arrives: the library joins its paths to the
// package root and downloads its zip addresses, so unsafe entries never get past this point.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace net {

// A relative path that stays under its root: not empty, no NUL, not absolute, no ".." part.
bool IsSafeRelativePath(std::string_view path);
// An http or https address without blanks or control characters.
bool IsWebAddress(std::string_view url);

// The tree with every unsafe package or song dropped (each drop logged); nullopt when the tree has
// no "folderList" array. Only the root's list is kept: packages lose their own "folderList".
std::optional<nlohmann::json> FilterPackageTree(const nlohmann::json& tree);

}  // namespace net
