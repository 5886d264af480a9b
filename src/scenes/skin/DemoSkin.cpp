// Installing the demo skins.
#include "scenes/skin/DemoSkin.h"

#include "engine/Log.h"

namespace fs = std::filesystem;

int DemoSkin::InstallMissing(const fs::path& packaged, const fs::path& skinRoot) {
    std::error_code ec;
    if (!fs::is_directory(packaged, ec)) return 0;
    int copied = 0;
    for (const auto& entry : fs::directory_iterator(packaged, ec)) {
        if (!entry.is_directory(ec)) continue;
        const fs::path target = skinRoot / entry.path().filename();
        if (fs::exists(target, ec)) continue;
        fs::create_directories(skinRoot, ec);
        fs::copy(entry.path(), target, fs::copy_options::recursive, ec);
        if (ec) {
            engine::Log::Error("The demo skin " + entry.path().filename().string() +
                               " was not copied: " + ec.message());
            fs::remove_all(target, ec);
            continue;
        }
        ++copied;
    }
    return copied;
}
