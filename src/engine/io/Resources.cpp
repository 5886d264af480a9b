// Reading the data folder.
#include "engine/io/Resources.h"

#include <fstream>
#include <sstream>

#include "engine/io/PathResolver.h"

namespace engine {
namespace {

// Loads files below the root folder as whole strings: LoadText tries the name as given and then
// with ".txt", each time through ReadFile, which resolves the path and hands it on to be read. A
// folder counts as missing, so one named like the resource does not hide its ".txt" file.
std::optional<std::string> ReadWhole(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    if (auto text = ReadFile(path)) return text;
    return ReadFile(std::string(path) + ".txt");
}

std::optional<std::string> Resources::ReadFile(std::string_view relative) const {
    auto p = ResolveUnder(m_Root, relative);
    if (!p) return std::nullopt;
    return ReadWhole(*p);
}

}  // namespace engine
