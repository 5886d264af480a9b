// The arithmetic of one pad hit against the server's windows: the time error, which chip a pad may
// hit, and the judgement. Kept apart from the play logic so that the boundaries can be checked alone.
#pragma once

#include "charts/EChannel.h"
#include "core/EPad.h"
#include "game/GameRules.h"
#include "game/Judge.h"

namespace game {

// Signed error of a hit on a chip: positive when the hit (or the clock, for a chip let pass) is late.
double HitError_ms(double lastedTime_ms, int bgmOffset_ms, int noteOnTime_ms);

// A hit can match a chip only strictly inside the Miss window.
bool IsWithinHitWindow(double error_ms, const GameRules::CJudge& windows);
// A chip not hit is missed once it is strictly more than the Miss window late.
bool IsLateMiss(double lateError_ms, const GameRules::CJudge& windows);
// Perfect up to and including the Perfect window, then Good up to the Good window, else Miss.
// Errors and windows are compared in single precision.
Judge JudgeHit(double error_ms, const GameRules::CJudge& windows);

// Whether a hit on the pad may take a chip of that channel. With the strict hi-hat rule the closed,
// open and pedal hi-hat chips belong only to their own pad; otherwise lanes must agree, so any
// hi-hat pad takes any hi-hat chip and ride and cymbal share a lane. Pads outside the drum kit and
// chips outside the drum lanes belong to nothing.
bool ChipBelongsToPad(Kessaro::EChannel channel, EPad pad, bool strictHH);

// The drum pads HH to HP; the pad tables know no others.
constexpr bool IsDrumPad(EPad pad) {
    return static_cast<int>(pad) >= 0 && static_cast<int>(pad) < kDrumPadCount;
}

}  // namespace game
