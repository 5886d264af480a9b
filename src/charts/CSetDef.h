// Reader of "set.def" (a song's levels and media) and "box.def" (a box's title and preview): the
// two files share one line format, and a file may describe several blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CSetDef {
public:
    // One song or box description. Entry n - 1 of files and label belong to level n.
    class CBlock {
    public:
        bool isUse = false;  // some recognised line set a field
        std::vector<std::string> files = std::vector<std::string>(5);
        std::vector<std::string> label = std::vector<std::string>(5);
        std::string title;
        std::string combo;
        std::string mpeg;
        std::string bgmFile;
        int bgmOffset = 0;
        std::string bgImage;
        std::string preImage;
        std::string preSound;
        std::string skin;
        std::string metro;
        std::string is3D;
        int level = 1;
    };

    std::vector<CBlock> blocks;

    CSetDef() = default;
    explicit CSetDef(const std::filesystem::path& setdefFileName);

    // A definition file is a few lines; one larger than this is refused unread.
    static constexpr size_t kMaxFileBytes = size_t{1} << 20;

    // Appends the blocks of the file. Malformed lines are dropped one by one and a file that cannot
    // be read adds nothing; text that cannot be decoded at all (an empty file among it) throws
    // TextDecodeError and a file larger than kMaxFileBytes std::length_error, before any block is
    // added. Callers catch them.
    void Load(const std::filesystem::path& setFileName);
    // The same for the bytes of a file already in memory.
    void LoadBytes(std::span<const uint8_t> bytes);
    // The same for decoded text; never throws on content.
    void LoadText(std::string_view text);

    // The two steps that finish a block: a level with a file but no label gets the default name,
    // and a label whose level has no file is blanked.
    static void FillDefaultLabels(CBlock& block);
    static void DropLabelsWithoutFile(CBlock& block);
    // "BASIC", "ADVANCED", "EXTREME", "HYPER", "ULTIMATE" for levels 1 to 5, then "Label6", ...
    static std::string DefaultLabel(int level);
};
