// One judged hit as the play logic hands it to its scene (always on the main thread).
#pragma once

#include "core/EPad.h"
#include "game/Judge.h"

namespace Kessaro {
class CChip;
}

struct HitEvent {
    bool m_IsHit = false;    // the hit matched a chip (false for auto play)
    bool m_IsFever = false;  // fever was on at the hit
    int m_Note = 0;
    // The matched chip (in write mode the chip just recorded), or null. Valid only while the run
    // that owns it lives: queued work checks the run first.
    Kessaro::CChip* m_Chip = nullptr;
    EPad m_Pad = EPad::Unknown;
    Judge m_Judge = Judge::None;
    int m_Score = 0;  // the current player's totals after the hit
    int m_FeverScore = 0;
    int m_Combo = 0;
    int m_Velocity = 0;
    double m_TimeStamp = 0;
};
