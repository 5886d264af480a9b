// Local movie files only.
#include "engine/video/LocalVideoFile.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "engine/io/PathResolver.h"

namespace engine {

namespace {

// "scheme:" at the start of a relative name: what players read as a protocol.
bool StartsWithScheme(const std::string& name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name) {
        if (c == ':') return true;
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

}  // namespace

std::optional<std::filesystem::path> LocalVideoFile(const std::filesystem::path& file, std::string& error) {
    const std::string& name = file.native();
    if (name.empty()) {
        error = "no movie file named";
        return std::nullopt;
    }
    // The name ends up as a C string in libmpv's loadfile command, which would stop at the NUL and
    // could open another file than the one checked here.
    if (name.find('\0') != std::string::npos) {
        error = "the movie's name holds a NUL";
        return std::nullopt;
    }
    if (!file.is_absolute() && StartsWithScheme(name)) {
        error = "not a local file: " + name;
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::absolute(file, ec);
    // canonical needs every part of the path to exist, so a missing file or a dangling link shows
    // up in the same `ec` as a failure of absolute.
    if (!ec) resolved = std::filesystem::canonical(resolved, ec);
    if (ec) {
        error = "no such movie file: " + name;
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(resolved, ec)) {
        error = "not a regular file: " + name;
        return std::nullopt;
    }
    return resolved;
}

std::optional<std::filesystem::path> LocalVideoFile(const std::filesystem::path& songFolder,
                                                    std::string_view name, std::string& error) {
    const auto joined = name.empty() ? std::nullopt : ResolveUnder(songFolder, name);
    if (!joined) {
        error = "not a movie inside the song folder: " + std::string(name);
        return std::nullopt;
    }
    auto file = LocalVideoFile(*joined, error);
    if (!file) return std::nullopt;
    std::error_code ec;
    // Both paths are free of links here, so they can be compared part by part: "/songs/ab/x.mp4"
    // is not inside "/songs/a", though the text begins alike. A failed canonical gives an empty
    // folder that would match every file, which is why `ec` is tested along with the mismatch. The
    // file must also have at least one part beyond the folder.
    const std::filesystem::path folder = std::filesystem::canonical(songFolder, ec);
    const auto [inFolder, inFile] = std::mismatch(folder.begin(), folder.end(), file->begin(), file->end());
    if (ec || inFolder != folder.end() || inFile == file->end()) {
        error = "the movie leads out of the song folder: " + std::string(name);
        return std::nullopt;
    }
    return file;
}

}  // namespace engine
