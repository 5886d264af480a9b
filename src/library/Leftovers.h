// What interrupted downloads and unpacks leave in the package root, and its removal: a fetch's
// "P.zip.part", a hidden ".P.unpack" folder (a package half written, or the old one it replaced),
// and an archive "P.zip" whose package folder or unpack folder is already there. Nothing resumes
// such work, so the next start takes all of it away. Removals stop early when asked to, leaving the
// rest for the next start: a quit never waits for a large folder to go.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace library {

// Asked between two removals; true stops the work.
using StopAsked = std::function<bool()>;

// The hidden folder an unpack of `packageFolder` writes into before it takes the package's name.
std::filesystem::path StagingFolderOf(const std::filesystem::path& packageFolder);

// A name the sweep takes for the leftover of an unpack: hidden, with ".unpack" in it.
bool IsStagingName(std::string_view name);

// Deletes the folder with everything in it, the deepest first; links are removed, never followed.
// False when asked to stop (what is left stays) or when something cannot be deleted.
bool RemoveTree(const std::filesystem::path& folder, const StopAsked& stop);

// Sweeps the package root and the folders below it, down to `maxDepth` levels, without entering the
// hidden ones or following links. Returns the number of leftovers removed.
int SweepPackageLeftovers(const std::filesystem::path& root, const StopAsked& stop, int maxDepth = 4);

}  // namespace library
