// The running sums of the lane layout.
#include "scenes/parts/LaneLayout.h"

#include <algorithm>

// Works out line and lane positions across a track in two steps: running sums place everything
// from a left edge at 0, then half the total width is subtracted so that positions count from the
// centre. The open lanes become flags first, so duplicates merge and values outside 0 to 7 drop
// out.
LaneLayout LaneLayout::Compute(const std::vector<ELane>& openLanes, const std::array<float, 9>& laneWidth,
                               bool showLines, const std::vector<float>& lineWidths) {
    LaneLayout out;
    for (ELane lane : openLanes) {
        const int l = static_cast<int>(lane);
        if (l >= 0 && l < 8) out.laneOpen[static_cast<size_t>(l)] = true;
    }
    // The open lanes in ELane order, whatever order the list has.
    std::vector<int> open;
    for (int l = 0; l < 8; ++l) {
        if (out.laneOpen[static_cast<size_t>(l)]) open.push_back(l);
    }
    const size_t n = open.size();
    const size_t lines = std::max(lineWidths.size(), n + 1);
    out.lineWidth.resize(lines);
    out.lineCentre.resize(lines);
    out.lineActive.resize(lines);
    for (size_t i = 0; i < lines; ++i) {
        const bool active = showLines && i <= n;
        out.lineActive[i] = active;
        if (active) {
            out.lineWidth[i] = i == 0 || i == n ? kOuterLineWidth : kInnerLineWidth;
        } else {
            out.lineWidth[i] = i < lineWidths.size() ? lineWidths[i] : 0.0f;
        }
    }

    // Line centres, lines and lanes alternating.
    float sum = 0;
    for (size_t i = 0; i <= n; ++i) {
        // Two lanes 1 wide with lines shown: widths 0.08, 0.04 and 0.08 give line centres 0.04,
        // 1.10 and 2.16.
        out.lineCentre[i] = sum + out.lineWidth[i] / 2;
        sum += out.lineWidth[i];
        if (i < n) sum += laneWidth[static_cast<size_t>(open[i])];
    }
    // Lane centres: each lane after its left line.
    float total = 0;
    for (size_t k = 0; k < n; ++k) {
        const float w = out.lineWidth[k];
        const float a = laneWidth[static_cast<size_t>(open[k])];
        out.laneCentre[static_cast<size_t>(open[k])] = total + w + a / 2;
        total += w + a;
    }
    out.width = total + out.lineWidth[n];

    const float half = out.width / 2;
    // In that example the width is 2.2, so the line centres become -1.06, 0 and 1.06, and the lane
    // centres -0.52 and 0.52.
    for (size_t i = 0; i <= n; ++i) out.lineCentre[i] -= half;
    for (int l : open) out.laneCentre[static_cast<size_t>(l)] -= half;
    return out;
}
