// Normalising and resolving outside paths under a root.
#include "engine/io/PathResolver.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace engine {
namespace {

// Turns path text from outside into a plain relative form and matches it to names on disk.
// NormaliseRelativePath works on the text alone, and both IsSafeRelativePath and ResolveUnder
// build on it: the first adds a stricter test of the raw parts, the second walks the folded result
// down from the root one component at a time, using the comparison here when a name is not found
// as spelled. PathComponents stands apart and only splits.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto la = static_cast<unsigned char>(a[i]);
        auto lb = static_cast<unsigned char>(b[i]);
        if (la >= 'A' && la <= 'Z') la = static_cast<unsigned char>(la - 'A' + 'a');
        if (lb >= 'A' && lb <= 'Z') lb = static_cast<unsigned char>(lb - 'A' + 'a');
        if (la != lb) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> NormaliseRelativePath(std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return std::nullopt;
    std::string s(relative);
    // Back slashes are turned first, so that the tests below see one separator: "\x" is refused as
    // absolute and "a\..\.." as climbing.
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    if (!s.empty() && s[0] == '/') return std::nullopt;
    // A drive letter is refused even with no separator after it, as in "C:x".
    if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        std::string part = s.substr(start, end - start);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            // In "a/../../b" the first ".." removes "a" and the second finds nothing left to
            // remove, so the path is refused.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    // An empty path, "." or "a/.." ends here as an empty string, not as nullopt; callers must tell
    // the two apart.
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of("/\\", start);
        const auto part =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Tested on the raw parts because folding would hide it: "a/../b" normalises to plain "b".
        if (part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const auto normalised = NormaliseRelativePath(path);
    return normalised && !normalised->empty();
}

std::optional<std::filesystem::path> ResolveUnder(const std::filesystem::path& root,
                                                  std::string_view relative) {
    auto norm = NormaliseRelativePath(relative);
    if (!norm) return std::nullopt;
    std::filesystem::path current = root;
    if (norm->empty()) return current;
    std::error_code ec;
    size_t start = 0;
    while (start <= norm->size()) {
        size_t end = norm->find('/', start);
        if (end == std::string::npos) end = norm->size();
        const std::string part = norm->substr(start, end - start);
        std::filesystem::path exact = current / part;
        // An exact name wins over one that differs in case. After a component that matches
        // nothing, `current` is no folder, so the rest is appended as given.
        if (!std::filesystem::exists(exact, ec) && std::filesystem::is_directory(current, ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(current, ec)) {
                if (EqualsIgnoreCase(entry.path().filename().string(), part)) {
                    exact = entry.path();
                    break;
                }
            }
        }
        current = exact;
        start = end + 1;
    }
    return current;
}

std::vector<std::string> PathComponents(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        // Capping at the size lets the last part, which has no slash after it, go through the same
        // code.
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace engine
