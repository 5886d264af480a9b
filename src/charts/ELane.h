// The drum lanes the scenes draw, from left to right; DrumsLaneMax is the number of drum lanes.
#pragma once

#include <cstdint>

enum class ELane : int32_t {
    Unknown = -1,
    Min = 0,
    DrumsLaneMin = 0,
    LC = 0,
    HH = 1,
    SD = 2,
    BD = 3,
    HT = 4,
    LT = 5,
    FT = 6,
    CY = 7,
    DrumsLaneMax = 8,
};
