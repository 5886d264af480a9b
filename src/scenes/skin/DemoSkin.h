// The demo skin made at build time (in other colours than the built-in look): copied into the
// skin folder when no skin of its name is there, so that a player can try the skin setting.
#pragma once

#include <filesystem>

class DemoSkin {
public:
    // The packaged skins' folder inside the data folder; each sub-folder is one skin.
    static constexpr const char* kFolder = "DemoSkins";

    // Copies every skin of `packaged` that `skinRoot` lacks (an existing folder of the same name is
    // left alone). Returns the number of skins copied; a failed copy is logged.
    static int InstallMissing(const std::filesystem::path& packaged, const std::filesystem::path& skinRoot);
    // Beside the skin folder: where a skin is put together before it is moved in.
    static std::filesystem::path StagingFolder(const std::filesystem::path& skinRoot);
};
