// Fuzz target of the DTX reader's text parse: any text through the lexer, the chip lines, the notation
// and timing passes, checking that a failed chart leaves nothing and a read one is sorted.
// fuzz-link: chipfall_charts
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charts/DTXLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Kessaro::DTXLoader dtx;
    if (!dtx.LoadAll(text, 1.0, 0)) {
        if (dtx.ErrorText().empty()) __builtin_trap();
        if (!dtx.listChip.empty() || !dtx.listWAV.empty() || !dtx.listBPM.empty() || !dtx.listBMP.empty() ||
            !dtx.listAVI.empty() || !dtx.listChipOfPosition.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const bool sorted = std::is_sorted(dtx.listChip.begin(), dtx.listChip.end(),
                                       [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
    if (!sorted) __builtin_trap();
    return 0;
}
