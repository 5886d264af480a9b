// Where the lanes of a lane set lie across a straight track: the width and centre of each lane
// line, the centre of each open lane and the track's width. Lines and lanes alternate from the
// left edge: line 0, the first open lane, line 1, ..., line n; the outer lines are wider.
#pragma once

#include <array>
#include <vector>

#include "charts/ELane.h"

class LaneLayout {
public:
    static constexpr float kOuterLineWidth = 0.08f;
    static constexpr float kInnerLineWidth = 0.04f;

    // openLanes in ELane order; laneWidth by ELane. With showLines, lines 0 to n take the outer
    // and inner widths; otherwise every line keeps its own width from `lineWidths` (the layout's),
    // which then sets the spacing alone. A line beyond `lineWidths` counts as 0 wide.
    static LaneLayout Compute(const std::vector<ELane>& openLanes, const std::array<float, 9>& laneWidth,
                              bool showLines, const std::vector<float>& lineWidths);

    float width = 0;  // W: from the left edge of line 0 to the right edge of line n
    // One entry per line of `lineWidths` (or n + 1 when there are fewer): the width it takes and
    // its centre from the track's centre; `active` for lines 0 to n while lines are shown.
    std::vector<float> lineWidth;
    std::vector<float> lineCentre;
    std::vector<bool> lineActive;
    // By ELane: the centre of each open lane from the track's centre (0 for closed lanes).
    std::array<float, 8> laneCentre{};
    std::array<bool, 8> laneOpen{};
};
