// Library path helpers.
#include "library/LibraryPaths.h"

#include <system_error>

#include "engine/io/PathResolver.h"
#include "engine/text/TextUtil.h"

namespace fs = std::filesystem;

namespace library {

// The name is checked before the disk is touched, so an unsafe one is never looked up.
std::optional<fs::path> ResolveInFolder(const fs::path& folder, std::string_view name) {
    if (!engine::IsSafeRelativePath(name)) return std::nullopt;
    auto resolved = engine::ResolveUnder(folder, name);
    std::error_code ec;
    if (!resolved || !fs::is_regular_file(*resolved, ec)) return std::nullopt;
    return resolved;
}

// The dot belongs to the extension: "song.DTX" matches ".dtx" but not "dtx".
bool HasExtension(const fs::path& file, std::string_view extension) {
    return engine::AsciiLower(file.extension().string()) == engine::AsciiLower(extension);
}

std::optional<fs::path> Canonical(const fs::path& folder) {
    std::error_code ec;
    auto canonical = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    return canonical;
}

// `canonicalRoot` must already be canonical, as the link's target is resolved before the two are
// compared. With root "/songs", a link to "/songs/a" passes and one to "/songs2" fails at the
// first differing component.
bool IsEnterableFolder(const fs::directory_entry& entry, const fs::path& canonicalRoot) {
    std::error_code ec;
    if (!entry.is_directory(ec) || ec) return false;
    if (!entry.is_symlink(ec)) return !ec;
    const auto target = Canonical(entry.path());
    if (!target) return false;
    // Inside the root, component by component.
    auto r = canonicalRoot.begin();
    auto t = target->begin();
    for (; r != canonicalRoot.end(); ++r, ++t) {
        if (t == target->end() || *r != *t) return false;
    }
    // A link to the root itself has no component left here and is refused, since entering it would
    // loop.
    return t != target->end();
}

}  // namespace library
