// The gate in front of every video backend: a movie is an existing regular file on the local
// disk, handed on as an absolute path, so that no backend takes its name for an address, a
// protocol or a device.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The file, made absolute with its links resolved; nullopt with the reason in `error` for an
// empty name, a NUL, a name that starts like a protocol or an address ("http://x", "av://x",
// "ytdl://x", "file:x"), a missing file, a folder or anything else that is not a regular file.
std::optional<std::filesystem::path> LocalVideoFile(const std::filesystem::path& file, std::string& error);

// A movie named by a chart or a library entry: the name resolved inside the song folder
// (ResolveUnder: no absolute name, no "..", letters matched in any case), then the checks above,
// and the file it leads to, links followed, still inside the folder.
std::optional<std::filesystem::path> LocalVideoFile(const std::filesystem::path& songFolder,
                                                    std::string_view name, std::string& error);

}  // namespace engine
