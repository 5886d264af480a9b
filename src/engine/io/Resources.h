// Data files shipped with the program (the data/ folder): text resources such as "Txt/Language"
// and the packaged files ("Pad.ini", "Chan.ini").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Resources {
public:
    explicit Resources(std::filesystem::path root) : m_Root(std::move(root)) {}

    const std::filesystem::path& Root() const { return m_Root; }

    // A text resource by its path without extension ("Txt/Language" finds Txt/Language or
    // Txt/Language.txt). Nothing when it is missing or the path leaves the data folder.
    std::optional<std::string> LoadText(std::string_view path) const;
    // A packaged file by its exact relative path.
    std::optional<std::string> ReadFile(std::string_view relative) const;

private:
    std::filesystem::path m_Root;
};

}  // namespace engine
