// The pads of a drum kit (0 to 10), the guitar and bass pads, and the capture pad.
#pragma once

enum class EPad : int {
    HH = 0,
    SD = 1,
    BD = 2,
    HT = 3,
    LT = 4,
    CY = 5,
    FT = 6,
    HHO = 7,
    RD = 8,
    LC = 9,
    HP = 10,
    GtR = 11,
    GtG = 12,
    GtB = 13,
    GtPick = 14,
    GtWail = 15,
    GtCancel = 16,
    GtDecide = 17,
    BsR = 18,
    BsG = 19,
    BsB = 20,
    BsPick = 21,
    BsWail = 22,
    BsCancel = 23,
    BsDecide = 24,
    Capture = 25,
    Unknown = 27,
};

// Number of drum pads (HH to HP).
inline constexpr int kDrumPadCount = 11;
