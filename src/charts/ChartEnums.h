// The smaller chart enumerations: note values set by the notation pass, the technique and hand
// tables of DTX charts, dynamics marks and tuplet brackets.
#pragma once

#include <cstdint>

namespace Kessaro {

// Note values counted in thirty-seconds; GraceNote marks a chip the notation pass took as a grace note.
enum class EDuration : int32_t {
    Normal = 8,
    Whole = 32,
    Half = 16,
    Quarter = 8,
    Eighth = 4,
    Sixteenth = 2,
    ThirtySecond = 1,
    Unknown = 0,
    GraceNote = -1,
};

enum class ETechnique : int32_t {
    Normal = 0,
    RimShot = 1,
    SideStick = 2,
    GhostSnare = 3,
    BuzzSnare = 4,
};

enum class EHandedness : int32_t {
    Normal = 0,
    Left = 1,
    Right = 2,
    LeftRight = 3,
};

enum class ESoftHeavySound : int32_t {
    Soft = 1,
    Heavy = 2,
    Dim = 3,
    Cresc = 4,
};

enum class ELinkType : int32_t {
    LinkStart = 1,
    LinkEnd = 2,
};

}  // namespace Kessaro
