// Copying the demo songs into an empty local song root.
#include "library/DemoSongs.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/Log.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/PathResolver.h"
#include "library/Home.h"

namespace fs = std::filesystem;

bool DemoSongs::HoldsSong(const fs::path& root, int maxDepth) {
    std::error_code ec;
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // Links are not followed: a song behind one is not the root's own.
        if (!it->is_directory(entryError) || it->is_symlink(entryError)) continue;
        if (Home::IsSongFolder(it->path())) return true;
        if (maxDepth > 1 && HoldsSong(it->path(), maxDepth - 1)) return true;
    }
    return false;
}

int DemoSongs::InstallIfEmpty(const fs::path& packaged, const fs::path& localRoot) {
    std::error_code ec;
    if (!fs::is_directory(packaged, ec) || HoldsSong(localRoot)) return 0;
    int copied = 0;
    for (fs::recursive_directory_iterator it(packaged, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const auto relative = fs::relative(it->path(), packaged, fileError);
        const auto target =
            fileError ? std::nullopt : engine::ResolveUnder(localRoot, relative.generic_string());
        if (!target || fs::exists(*target, fileError)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        fs::create_directories(target->parent_path(), fileError);
        const auto written = engine::WriteFileAtomic(*target, bytes.str());
        if (!in || !written.ok) {
            engine::Log::Error("A demo song file could not be copied to " + target->string() + ": " +
                               (written.ok ? std::string("read failed") : written.error));
            return copied;
        }
        ++copied;
    }
    if (copied > 0) engine::Log::Info("Demo songs copied into " + localRoot.string());
    return copied;
}
