// Installing the demo skins.
#include "scenes/skin/DemoSkin.h"

#include "engine/Log.h"

namespace fs = std::filesystem;

fs::path DemoSkin::StagingFolder(const fs::path& skinRoot) {
    fs::path root = skinRoot.lexically_normal();
    if (root.filename().empty()) root = root.parent_path();
    return root.parent_path() / ("." + root.filename().string() + ".demo-copy");
}

int DemoSkin::InstallMissing(const fs::path& packaged, const fs::path& skinRoot) {
    std::error_code ec;
    if (!fs::is_directory(packaged, ec)) return 0;
    // Each skin is put together beside the skin folder and moved in whole: a copy cut short (a
    // kill, a full disk) leaves the skin absent, never half there, and is redone next time.
    const fs::path staging = StagingFolder(skinRoot);
    fs::remove_all(staging, ec);
    int copied = 0;
    for (const auto& entry : fs::directory_iterator(packaged, ec)) {
        if (!entry.is_directory(ec)) continue;
        const fs::path target = skinRoot / entry.path().filename();
        if (fs::exists(target, ec)) continue;
        fs::create_directories(skinRoot, ec);
        fs::create_directories(staging, ec);
        const fs::path staged = staging / entry.path().filename();
        fs::copy(entry.path(), staged, fs::copy_options::recursive, ec);
        if (!ec) fs::rename(staged, target, ec);
        if (ec) {
            engine::Log::Error("The demo skin " + entry.path().filename().string() +
                               " was not copied: " + ec.message());
            fs::remove_all(staged, ec);
            continue;
        }
        ++copied;
    }
    fs::remove_all(staging, ec);
    return copied;
}
