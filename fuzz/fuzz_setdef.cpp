// Fuzz target of the set.def / box.def reader: arbitrary bytes through the decoder and the parse,
// and the same bytes as already-decoded text, checking the pairing of labels and files.
// fuzz-link: chipfall_charts
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "charts/CSetDef.h"
#include "core/AppConst.h"

namespace {

void CheckBlocks(const CSetDef& def) {
    for (const auto& block : def.blocks) {
        if (!block.isUse) __builtin_trap();
        // A finished block never keeps a label whose level has no file.
        for (size_t i = 0; i < block.label.size(); ++i) {
            if (!block.label[i].empty() && (i >= block.files.size() || block.files[i].empty())) {
                __builtin_trap();
            }
        }
        // And a level with a file always has a label.
        for (size_t i = 0; i < block.files.size(); ++i) {
            if (!block.files[i].empty() && (i >= block.label.size() || block.label[i].empty())) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSetDef text;
    text.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckBlocks(text);

    CSetDef bytes;
    try {
        bytes.LoadBytes(std::span<const uint8_t>(data, size));
    } catch (const TextDecodeError&) {
        // Undecodable input fails the load as a whole; nothing may have been added.
        if (!bytes.blocks.empty()) __builtin_trap();
        return 0;
    }
    CheckBlocks(bytes);
    return 0;
}
