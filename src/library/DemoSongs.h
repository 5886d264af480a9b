// The demo songs that ship in the data folder: copied into the local song root when it holds no
// song, so that a first start has songs to play.
#pragma once

#include <filesystem>

class DemoSongs {
public:
    // The packaged demo songs' folder inside the data folder.
    static constexpr const char* kFolder = "DemoSongs";

    // Copies every entry of `packaged` into `localRoot` (keeping the folders, never replacing a file)
    // when no song lies in the local root or in its boxes, or when an earlier copy did not finish.
    // Each entry is staged and moved in whole; a folder already there only gets the files it lacks.
    // Returns the number of files copied; a failed copy is logged, ends the copying and leaves it
    // unfinished for the next start.
    static int InstallIfEmpty(const std::filesystem::path& packaged, const std::filesystem::path& localRoot);
    // Beside the local root: it exists while a copy is unfinished.
    static std::filesystem::path StagingFolder(const std::filesystem::path& localRoot);
    // A song folder lies in `root` or below it, down to `maxDepth` levels of boxes.
    static bool HoldsSong(const std::filesystem::path& root, int maxDepth = 3);
};
